#include "EmailService.h"

#include "MailLog.h"
#include "MailNotifications.h"
#include "MailTags.h"
#include "RecordError.h"
#include "domain/api/EmailEndpoint.h"
#include "domain/system/AsyncQueue.h"
#include "domain/system/BackgroundTasks.h"
#include "domain/system/DiagnosticLog.h"
#include "domain/system/NoticeSink.h"
#include "domain/system/ServiceRegistry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSet>
#include <QTimer>
#include <QCoroFuture>
#include <QCoroTimer>
#include <QtConcurrent>

#include <algorithm>

Q_LOGGING_CATEGORY(lcMail, "tovira.mail")

namespace tovira::email {

namespace {

QString unreadableMessagesText(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 message could not be read and was skipped.")
                      : QStringLiteral("%1 messages could not be read and were skipped.").arg(count);
}

// Decoding a message with its bodies takes tens of microseconds, a thousand of them tens of
// milliseconds: a larger batch (an import, a reconnection's backlog) is decoded this many messages
// a turn, the event loop running in between (frames, input), so that it never holds the window.
// It stays on the UI thread: the batch's JSON values are shared with the caller's, and reading them
// on a worker while the caller held its copy crashed in the array's destructor.
constexpr qsizetype DecodeSlice = 100;

// The messages of batch[from, to) that decode, appended in batch order. One that does not is
// skipped and logged with its id (or its place in the batch when it has none); returns how many.
qsizetype decodeEmails(const QJsonArray &batch, qsizetype from, qsizetype to, QList<EmailPtr> &emails)
{
    qsizetype unreadable = 0;
    for (qsizetype index = from; index < to; ++index) {
        const QJsonValue element = batch.at(index);
        const QJsonValue id = element.toObject().value(u"_id");
        const QString name = id.isString() ? QLatin1Char('"') + id.toString() + QLatin1Char('"')
                                           : QStringLiteral("at position %1").arg(index);
        try {
            if (!element.isObject())
                throw RecordError(QStringLiteral("not an object"));
            emails.append(Email::fromJson(element.toObject()));
        } catch (const RecordError &error) {
            ++unreadable;
            qCWarning(lcMail, "Skipped the message %s that does not decode: %s", qUtf8Printable(name), error.what());
        }
    }
    return unreadable;
}

// Every message of a batch that decodes, in batch order, and the user told once how many were lost,
// so a single bad record never costs the rest of the batch.
QCoro::Task<QList<EmailPtr>> decodeBatch(QJsonArray batch)
{
    QList<EmailPtr> emails;
    emails.reserve(batch.size());
    qsizetype unreadable = 0;
    for (qsizetype from = 0; from < batch.size(); from += DecodeSlice) {
        if (from > 0) {
            QTimer turn;
            turn.setSingleShot(true);
            turn.start(0);
            co_await qCoro(turn).waitForTimeout();
        }
        unreadable += decodeEmails(batch, from, std::min(batch.size(), from + DecodeSlice), emails);
    }
    if (unreadable > 0)
        system::notices::error(unreadableMessagesText(unreadable));
    co_return emails;
}

// The messages that name the message they answer by its id only, read while their details are still
// in memory (once stored, a record's details are read back from the file).
QList<std::pair<EmailPtr, QString>> repliesToComplete(const QList<EmailPtr> &emails)
{
    QList<std::pair<EmailPtr, QString>> pending;
    for (const EmailPtr &email : emails) {
        const Reply reply = email->reply();
        if (const QString *text = std::get_if<QString>(&reply))
            pending.append({email, *text});
    }
    return pending;
}

} // namespace

struct EmailService::Private
{
    explicit Private(QObject *context) : messages(context), batches(context) {}

    // One line per message id: opening, tag and folder changes and deletion of one message.
    system::AsyncQueue messages;
    // One line for everything that fills `emails` from outside: the start load and both kinds of batch.
    // It is never held across a backend request.
    system::AsyncQueue batches;
    // Records changed in place since the last general notification: only their rows are refreshed.
    QList<EmailPtr> changedRecords;

    void touch(const EmailPtr &email)
    {
        if (email && !changedRecords.contains(email))
            changedRecords.append(email);
    }

    // The start load has read the store.
    bool loaded = false;
    // Listed messages the store has not taken yet, oldest first.
    QList<EmailPtr> unwritten;
    // The user has been told that the store is out, and not since told it is back.
    bool unavailableTold = false;
    EmailService::StoreRetry retry;
    int nextRetryMs = 0;
    QTimer retryTimer;
};

namespace {
const QString batchLane = QStringLiteral("batches");
}

EmailService::EmailService(EmailStore *store, std::unique_ptr<api::ApiService> apiService, QObject *parent)
    : system::Service(parent), d(std::make_unique<Private>(this)), m_store(store), m_apiService(std::move(apiService))
{
    // The messages that saved messages answer are fetched here, after they are stored and outside the
    // batch lane (completeReplies), never by the store in the middle of a save.
    d->nextRetryMs = d->retry.firstDelayMs;
    d->retryTimer.setSingleShot(true);
    connect(&d->retryTimer, &QTimer::timeout, this, [this] { system::startInBackground(retryStore(), "Trying the mail store again"); });
    // The open message and the compose state notify through the service, which views watch.
    connect(&m_open, &OpenMessage::changed, this, &EmailService::selectedEmailChanged);
    connect(&m_compose, &ComposeState::isComposeSelectedChanged, this, &EmailService::isComposeSelectedChanged);
    connect(&m_compose, &ComposeState::isForwardingEmailChanged, this, &EmailService::isForwardingEmailChanged);
    connect(&m_compose, &ComposeState::isReplyingEmailChanged, this, &EmailService::isReplyingEmailChanged);
    connect(&m_compose, &ComposeState::uploadedFilesChanged, this, &EmailService::uploadedFilesChanged);
    connect(&m_compose, &ComposeState::filesEdited, this, &EmailService::changed);
}

EmailService::~EmailService() = default;

void EmailService::onInit()
{
    MailNotifications::routeClicks(this, [this](const QString &id) { onNotificationClicked(id); });
    system::startInBackground(loadEmails(), "Loading the stored mail"); // start-up goes on while the box decodes
}

// ---- state ----

void EmailService::setIsLoading(bool value)
{
    if (m_isLoading == value)
        return;
    m_isLoading = value;
    Q_EMIT isLoadingChanged();
}

void EmailService::setSelectedEmailMenu(SelectedEmailMenu menu)
{
    if (m_selectedEmailMenu == menu)
        return;
    m_selectedEmailMenu = menu;
    Q_EMIT selectedEmailMenuChanged();
}

void EmailService::updateSelectedEmail(EmailPtr email)
{
    m_open.beginOpening(); // the user chose this message: an opening still under way must not replace it
    if (!m_open.open(std::move(email)))
        return;
    notifyListeners();
}

void EmailService::notifyListeners()
{
    // Records change in place. Only the rows of the records that changed are refreshed, and the open
    // message is read again only when it is one of them: views of the open message (its attachment
    // cards, for one) are not rebuilt by a batch of new mail.
    const QList<EmailPtr> records = std::exchange(d->changedRecords, {});
    if (!records.isEmpty())
        m_emails.notifyChanged(records);
    if (records.contains(m_open.email()))
        m_open.refresh();
    Q_EMIT changed();
}

// ---- opening and tag operations ----

namespace {

// Mail that arrived while the store could not be read (or while it was read) is still listed: it
// stays, after the stored records, unless the store holds it already.
QList<EmailPtr> withArrivedMail(QList<EmailPtr> stored, const QList<EmailPtr> &arrived)
{
    if (arrived.isEmpty() || stored.isEmpty())
        return stored;
    QSet<QString> storedIds;
    storedIds.reserve(stored.size());
    for (const EmailPtr &email : std::as_const(stored))
        storedIds.insert(email->id);
    for (const EmailPtr &email : arrived) {
        if (!storedIds.contains(email->id))
            stored.append(email);
    }
    return stored;
}

} // namespace

QCoro::Task<> EmailService::loadEmails()
{
    // Batches that arrive while the box is decoding wait, so the stored list cannot replace them.
    auto turn = co_await d->batches.acquire(batchLane);
    setIsLoading(true);
    QList<EmailPtr> stored;
    try {
        stored = co_await m_store->loadEmails();
    } catch (const std::exception &error) {
        // Mail that arrives meanwhile is listed and kept; the load is tried again later.
        setIsLoading(false);
        storeUnavailable(QString::fromLocal8Bit(error.what()));
        co_return;
    }
    d->loaded = true;

    if (!d->unwritten.isEmpty())
        co_await storeOrKeep({});
    else
        storeAvailable();

    if (stored.isEmpty()) {
        setIsLoading(false);
        co_return;
    }
    // The list is swapped in at once and its lookups are built on workers meanwhile, as the first rows
    // need none of them. Mail listed while the store could not be read is joined on a worker, which
    // reads nothing of a record but its id.
    QList<EmailPtr> listed;
    const QList<EmailPtr> arrived = m_emails.emails();
    if (arrived.isEmpty()) {
        listed = std::move(stored);
    } else {
        const quint64 revision = m_emails.revision();
        // The awaited future is named: GCC 12 destroys some temporaries in a co_await's operand twice.
        QFuture<QList<EmailPtr>> joining = QtConcurrent::run([stored, arrived] { return withArrivedMail(stored, arrived); });
        QList<EmailPtr> joined = co_await joining;
        listed = std::move(joined);
        // Mail came or went while the lists were joined: joined again, here, with the list as it is now.
        if (m_emails.revision() != revision)
            listed = withArrivedMail(std::move(stored), m_emails.emails());
    }
    m_emails.replaceAllIndexingMeanwhile(std::move(listed));
    setIsLoading(false);
    notifyListeners();
}

QCoro::Task<> EmailService::getEmail(QString id)
{
    const quint64 opening = m_open.beginOpening();
    auto turn = co_await d->messages.acquire(id);

    EmailPtr email = co_await m_store->getEmail(id);
    if (!email)
        email = co_await getEmailFromApi(id);
    if (!email) {
        system::notices::error(QStringLiteral("Email not found."));
        co_return;
    }
    // The user opened another message while this one was on its way: the last click wins, and this
    // one, never shown, stays unread.
    if (!m_open.isLatest(opening) || !m_open.open(email))
        co_return;

    if (email->hasTag(tag::Unread)) {
        const QString path = api::EmailEndpoint::removeEmailTag(id).path();
        const api::RequestBody body(QJsonObject{{QStringLiteral("tag"), tag::Unread}});
        const api::ApiResponse result = co_await m_apiService->put(path, body);
        if (!result.ok())
            co_return; // still unread here; the next opening asks again

        // Only a "tags" array of texts replaces the tags; any other answer (no body, "OK", a bare
        // array, numbers) leaves the message as it was, still unread, as a failed call does.
        const QJsonValue returned = result.response->data.toObject().value(QStringLiteral("tags"));
        QStringList tags;
        bool allTexts = returned.isArray();
        for (const QJsonValue &value : returned.toArray()) {
            allTexts = allTexts && value.isString();
            tags.append(value.toString());
        }
        if (!allTexts) {
            qCWarning(lcMail, "The answer to removing a tag carries no \"tags\" list of texts; the tags stay");
            co_return;
        }

        co_await m_store->updateEmailTag(id, tags);

        const EmailPtr listed = m_emails.findById(id);
        if (!listed)
            co_return;
        listed->tags = tags;
        d->touch(listed);
        d->touch(email);
    }
    notifyListeners();
}

QCoro::Task<EmailPtr> EmailService::getEmailFromApi(QString id)
{
    const api::ApiResponse result = co_await m_apiService->get(api::EmailEndpoint::getEmail(id).path());
    if (!result.ok())
        co_return EmailPtr();
    if (!result.response->data.isObject()) {
        qCWarning(lcMail, "The backend's message is not an object");
        co_return EmailPtr();
    }
    try {
        co_return Email::fromJson(result.response->data.toObject());
    } catch (const RecordError &error) {
        qCWarning(lcMail, "The backend's message does not decode: %s", error.what());
        co_return EmailPtr();
    }
}

QCoro::Task<> EmailService::pinEmail(QString id)
{
    auto turn = co_await d->messages.acquire(id);
    const EmailPtr email = m_emails.findById(id);
    if (!email)
        co_return;
    if (email->hasTag(tag::Pinned)) {
        system::notices::error(QStringLiteral("Email already pinned."));
        co_return;
    }
    co_await m_store->pinEmail(id);
    // The list normally holds the store's own record; when it holds another instance, mark it too.
    if (!email->hasTag(tag::Pinned))
        email->tags.append(tag::Pinned);
    d->touch(email);
    co_await m_apiService->put(api::EmailEndpoint::pinEmail(id).path());
    notifyListeners();
}

QCoro::Task<> EmailService::unpinEmail(QString id)
{
    auto turn = co_await d->messages.acquire(id);
    const EmailPtr email = m_emails.findById(id);
    if (!email)
        co_return;
    if (!email->hasTag(tag::Pinned)) {
        system::notices::error(QStringLiteral("Email is not pinned."));
        co_return;
    }
    email->tags.removeOne(tag::Pinned);
    d->touch(email);
    co_await m_store->unpinEmail(id);
    co_await m_apiService->put(api::EmailEndpoint::unpinEmail(id).path());
    notifyListeners();
}

QCoro::Task<> EmailService::trashEmail(QString id)
{
    auto turn = co_await d->messages.acquire(id);
    const EmailPtr email = m_emails.findById(id);
    if (!email)
        co_return;
    if (email->hasTag(tag::Trash)) {
        system::notices::error(QStringLiteral("Email already in trash."));
        co_return;
    }
    email->tags = QStringList{tag::Trash};
    d->touch(email);
    co_await m_store->trashEmail(id);
    co_await m_apiService->put(api::EmailEndpoint::trashEmail(id).path());
    m_open.close();
    notifyListeners();
}

QCoro::Task<> EmailService::moveToInbox(QString id)
{
    auto turn = co_await d->messages.acquire(id);
    const EmailPtr email = m_emails.findById(id);
    if (!email || email->hasTag(tag::Inbox))
        co_return;
    email->tags = QStringList{tag::Inbox};
    d->touch(email);
    co_await m_store->moveToInbox(id);
    co_await m_apiService->put(api::EmailEndpoint::moveToInbox(id).path());
    m_open.close();
    notifyListeners();
}

QCoro::Task<> EmailService::deleteEmail(QString id)
{
    auto turn = co_await d->messages.acquire(id);
    m_emails.removeById(id);
    co_await m_store->deleteEmail(id);
    co_await m_apiService->deleteRequest(api::EmailEndpoint::deleteEmail(id).path());
    m_open.close();
    notifyListeners();
    system::notices::success(QStringLiteral("Email deleted successfully."));
}

QCoro::Task<> EmailService::commitTrash(QString id)
{
    auto turn = co_await d->messages.acquire(id);
    co_await m_store->trashEmail(id);
    co_await m_apiService->put(api::EmailEndpoint::trashEmail(id).path());
}

QCoro::Task<> EmailService::commitMoveToInbox(QString id)
{
    auto turn = co_await d->messages.acquire(id);
    co_await m_store->moveToInbox(id);
    co_await m_apiService->put(api::EmailEndpoint::moveToInbox(id).path());
}

QCoro::Task<> EmailService::commitDelete(QString id)
{
    auto turn = co_await d->messages.acquire(id);
    co_await m_store->deleteEmail(id);
    co_await m_apiService->deleteRequest(api::EmailEndpoint::deleteEmail(id).path());
}

// ---- incoming mail ----

QCoro::Task<> EmailService::saveIncomingEmails(QJsonArray batch)
{
    QList<std::pair<EmailPtr, QString>> replies;
    {
        // Batches go one after the other, so a message that arrives twice in quick succession is
        // compared against a list that already holds it the second time, and a large batch, decoded
        // over several turns, keeps its place among them. The lane is left before the answered
        // messages are fetched.
        auto turn = co_await d->batches.acquire(batchLane);

        // Messages that do not decode are skipped (and counted in one notice) before anything is shown.
        QList<EmailPtr> decoded = co_await decodeBatch(std::move(batch));
        if (decoded.isEmpty())
            co_return;

        QList<EmailPtr> fresh;
        std::reverse(decoded.begin(), decoded.end());
        fresh.reserve(decoded.size());
        for (EmailPtr &email : decoded) {
            if (!m_emails.containsId(email->id))
                fresh.append(std::move(email));
        }
        if (fresh.isEmpty())
            co_return;

        MailNotifications::show(fresh);
        replies = repliesToComplete(fresh);
        co_await storeOrKeep(fresh);
        m_emails.append(fresh);
        setIsLoading(false);
        notifyListeners();
    }
    co_await completeReplies(std::move(replies));
}

QCoro::Task<> EmailService::saveEmails(QJsonArray batch)
{
    QList<std::pair<EmailPtr, QString>> replies;
    {
        auto turn = co_await d->batches.acquire(batchLane);
        const QList<EmailPtr> decoded = co_await decodeBatch(std::move(batch));
        QList<EmailPtr> fresh;
        // An import brings the whole mailbox again, most of it listed already (the backend sends it
        // at every connection): a message is listed once, as the store keeps it once, so that no row
        // and no unread count is doubled.
        QSet<QString> seen;
        fresh.reserve(decoded.size());
        for (const EmailPtr &email : decoded) {
            if (!m_emails.containsId(email->id) && !seen.contains(email->id)) {
                seen.insert(email->id);
                fresh.append(email);
            }
        }
        if (fresh.isEmpty()) {
            setIsLoading(false);
            co_return;
        }
        replies = repliesToComplete(fresh);
        co_await storeOrKeep(fresh);
        m_emails.append(fresh);
        setIsLoading(false);
        notifyListeners();
    }
    co_await completeReplies(std::move(replies));
}

QCoro::Task<> EmailService::storeOrKeep(QList<EmailPtr> emails)
{
    QList<EmailPtr> writing = std::exchange(d->unwritten, {});
    writing.append(emails);
    if (writing.isEmpty())
        co_return;
    try {
        co_await m_store->saveEmails(writing);
    } catch (const std::exception &error) {
        // The store skips what it holds already, so writing a message twice later does no harm.
        d->unwritten = std::move(writing);
        storeUnavailable(QString::fromLocal8Bit(error.what()));
        co_return;
    }
    storeAvailable();
}

QCoro::Task<> EmailService::completeReplies(QList<std::pair<EmailPtr, QString>> replies)
{
    bool attached = false;
    for (const auto &[email, repliedId] : replies) {
        const EmailPtr replied = co_await getEmailFromApi(repliedId);
        try {
            co_await m_store->attachReply(email->id, repliedId, replied);
        } catch (const std::exception &error) {
            // Kept back messages carry their reply in memory and are written with it later.
            qCWarning(lcMail, "The answered message could not be stored: %s", error.what());
        }
        // The listed record is usually the store's own and already has it; another instance gets it too.
        const email::Reply now = email->reply();
        if (const QString *still = std::get_if<QString>(&now); still && *still == repliedId) {
            if (replied)
                email->setReply(replied);
            else
                email->setReply(std::monostate{});
        }
        attached = true;
    }
    if (attached)
        notifyListeners();
}

void EmailService::storeUnavailable(const QString &reason)
{
    system::logDiagnostic(QStringLiteral("The mail store is not available: ") + reason);
    if (!d->unavailableTold) {
        d->unavailableTold = true;
        system::notices::error(storeUnavailableText());
    }
    scheduleStoreRetry();
}

void EmailService::storeAvailable()
{
    d->unavailableTold = false;
    d->nextRetryMs = d->retry.firstDelayMs;
}

void EmailService::scheduleStoreRetry()
{
    if (d->retryTimer.isActive())
        return;
    d->retryTimer.start(d->nextRetryMs);
    d->nextRetryMs = std::min(d->nextRetryMs * 2, d->retry.maxDelayMs);
}

QCoro::Task<> EmailService::retryStore()
{
    if (!d->loaded) {
        co_await loadEmails();
        co_return;
    }
    auto turn = co_await d->batches.acquire(batchLane);
    co_await storeOrKeep({});
}

void EmailService::setStoreRetry(StoreRetry retry)
{
    d->retry = retry;
    d->nextRetryMs = retry.firstDelayMs;
}

int EmailService::unwrittenCount() const
{
    return int(d->unwritten.size());
}

void EmailService::onNotificationClicked(const QString &id)
{
    // The summary of many new messages has no id: it only brings the window up.
    if (!id.isEmpty()) {
        setIsComposeSelected(false);
        system::startInBackground(getEmail(id), "Opening a message from its notification");
    }
    MailNotifications::bringWindowUp();
}

// ---- sending, drafts, attachments ----

QCoro::Task<bool> EmailService::sendEmail(SendEmailDto body)
{
    const api::RequestBody json(body.toJson());
    const api::ApiResponse result = co_await m_apiService->post(api::EmailEndpoint::sendEmail().path(), json);
    if (result.ok())
        system::notices::success(QStringLiteral("Email sent successfully."));
    else
        system::notices::error(sendFailedText());
    co_return result.ok();
}

QCoro::Task<bool> EmailService::replyEmail(SendEmailDto body, QString id)
{
    const api::RequestBody json(body.toJson());
    const api::ApiResponse result = co_await m_apiService->post(api::EmailEndpoint::replyEmail(id).path(), json);
    if (result.ok())
        system::notices::success(QStringLiteral("Email replied successfully."));
    else
        system::notices::error(replyFailedText());
    co_return result.ok();
}

QCoro::Task<api::ApiResponse> EmailService::draftEmail(DraftEmailDto body)
{
    const api::RequestBody json(body.toJson());
    co_return co_await m_apiService->post(api::EmailEndpoint::draftEmail().path(), json);
}

QCoro::Task<AttachmentResponse> EmailService::downloadAttachment(QString emailId, QString attachmentId)
{
    const QString path = api::EmailEndpoint::downloadAttachment(emailId, attachmentId).path();
    const api::ApiResponse result = co_await m_apiService->get(path);
    if (!result.ok())
        throw AttachmentDownloadError(QStringLiteral("The attachment could not be downloaded"));
    try {
        co_return AttachmentResponse::fromJsonValue(result.response->data);
    } catch (const RecordError &error) {
        throw AttachmentDownloadError(QStringLiteral("The downloaded attachment is not readable: ") + error.message());
    }
}

QCoro::Task<QList<AttachmentResponse>> EmailService::downloadAttachments(QString emailId)
{
    const api::ApiResponse result = co_await m_apiService->get(api::EmailEndpoint::downloadAttachments(emailId).path());
    if (!result.ok())
        throw AttachmentDownloadError(QStringLiteral("The attachments could not be downloaded"));
    if (!result.response->data.isArray())
        throw AttachmentDownloadError(QStringLiteral("The downloaded attachments are not a list"));
    QList<AttachmentResponse> attachments;
    const QJsonArray elements = result.response->data.toArray();
    attachments.reserve(elements.size());
    try {
        for (const QJsonValue &element : elements)
            attachments.append(AttachmentResponse::fromJsonValue(element));
    } catch (const RecordError &error) {
        throw AttachmentDownloadError(QStringLiteral("A downloaded attachment is not readable: ") + error.message());
    }
    co_return attachments;
}

// ---- for views ----

void EmailService::openEmail(const QString &id)
{
    system::startInBackground(getEmail(id), "Opening a message");
}

void EmailService::pin(const QString &id)
{
    system::startInBackground(pinEmail(id), "Pinning a message");
}

void EmailService::unpin(const QString &id)
{
    system::startInBackground(unpinEmail(id), "Unpinning a message");
}

void EmailService::trash(const QString &id)
{
    system::startInBackground(trashEmail(id), "Moving a message to the trash");
}

void EmailService::moveEmailToInbox(const QString &id)
{
    system::startInBackground(moveToInbox(id), "Moving a message to the inbox");
}

void EmailService::remove(const QString &id)
{
    system::startInBackground(deleteEmail(id), "Deleting a message");
}

} // namespace tovira::email
