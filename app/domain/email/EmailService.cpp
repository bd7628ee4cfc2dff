#include "EmailService.h"

#include "MailTags.h"
#include "RecordError.h"
#include "domain/api/EmailEndpoint.h"
#include "domain/api/ToviraSnackbar.h"
#include "domain/system/ServiceRegistry.h"
#include "platform/Notifications.h"
#include "platform/PlatformRegistry.h"
#include "platform/WindowControl.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <coroutine>
#include <deque>

Q_LOGGING_CATEGORY(lcMail, "tovira.mail")

namespace tovira::email {

namespace {

// Coroutines that wait in line behind each other, one line per key. A coroutine that finds its line
// free goes on without suspending; the others resume in the order they arrived, one at a time, from
// the event loop (never from inside the finishing coroutine's frame).
class SerialLanes
{
public:
    explicit SerialLanes(QObject *context) : m_context(context) {}

    class Turn
    {
    public:
        Turn(SerialLanes *lanes, QString key) : m_lanes(lanes), m_key(std::move(key)) {}
        Turn(Turn &&other) noexcept : m_lanes(std::exchange(other.m_lanes, nullptr)), m_key(std::move(other.m_key)) {}
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;
        Turn &operator=(Turn &&) = delete;
        ~Turn()
        {
            if (m_lanes)
                m_lanes->release(m_key);
        }

    private:
        SerialLanes *m_lanes;
        QString m_key;
    };

    class Awaiter
    {
    public:
        Awaiter(SerialLanes *lanes, QString key) : m_lanes(lanes), m_key(std::move(key)) {}
        bool await_ready()
        {
            Lane &lane = m_lanes->m_lanes[m_key];
            if (lane.busy)
                return false;
            lane.busy = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> handle) { m_lanes->m_lanes[m_key].waiting.push_back(handle); }
        Turn await_resume() { return Turn(m_lanes, m_key); }

    private:
        SerialLanes *m_lanes;
        QString m_key;
    };

    // co_await the result; the line is held until the returned Turn is destroyed.
    Awaiter enter(QString key) { return Awaiter(this, std::move(key)); }

    bool isBusy(const QString &key) const { return m_lanes.contains(key); }

private:
    struct Lane
    {
        bool busy = false;
        std::deque<std::coroutine_handle<>> waiting;
    };

    void release(const QString &key)
    {
        auto it = m_lanes.find(key);
        if (it == m_lanes.end())
            return;
        if (it->waiting.empty()) {
            m_lanes.erase(it);
            return;
        }
        // The lane stays busy: it passes straight to the next in line.
        const std::coroutine_handle<> next = it->waiting.front();
        it->waiting.pop_front();
        QMetaObject::invokeMethod(m_context, [next] { next.resume(); }, Qt::QueuedConnection);
    }

    QObject *m_context;
    QHash<QString, Lane> m_lanes;
};

QVariantMap attachmentForViews(const Attachment &attachment)
{
    return {
        {QStringLiteral("filename"), attachment.filename},
        {QStringLiteral("mimeType"), attachment.mimeType},
        {QStringLiteral("attachmentId"), attachment.attachmentId},
        {QStringLiteral("size"), attachment.size},
    };
}

QVariantMap emailForViews(const Email &email, int replyDepth)
{
    QVariantList attachments;
    attachments.reserve(email.attachments.size());
    for (const Attachment &attachment : email.attachments)
        attachments.append(attachmentForViews(attachment));

    QVariant reply;
    if (const auto *id = std::get_if<QString>(&email.reply)) {
        reply = *id;
    } else if (const auto *answered = std::get_if<EmailPtr>(&email.reply); answered && *answered) {
        // A chain of answered messages is shown one level deep; deeper levels keep only their id.
        reply = replyDepth > 0 ? QVariant(emailForViews(**answered, replyDepth - 1)) : QVariant((*answered)->id);
    }

    return {
        {QStringLiteral("id"), email.id},
        {QStringLiteral("emailPreview"), email.emailPreview},
        {QStringLiteral("subject"), email.subject},
        {QStringLiteral("deliveredTo"), email.deliveredTo},
        {QStringLiteral("replyTo"), email.replyTo},
        {QStringLiteral("receivedFrom"), email.receivedFrom},
        {QStringLiteral("receivedDate"), email.receivedDate},
        {QStringLiteral("googleLabels"), email.googleLabels},
        {QStringLiteral("textData"), email.textData},
        {QStringLiteral("user"), email.user},
        {QStringLiteral("cc"), email.cc},
        {QStringLiteral("bcc"), email.bcc},
        {QStringLiteral("attachments"), attachments},
        {QStringLiteral("provider"), email.provider},
        {QStringLiteral("senderName"), email.senderName},
        {QStringLiteral("textHtml"), email.textHtml},
        {QStringLiteral("tags"), email.tags},
        {QStringLiteral("providerEmailId"), email.providerEmailId},
        {QStringLiteral("threadId"), email.threadId},
        {QStringLiteral("reply"), reply},
    };
}

QList<EmailPtr> decodeBatch(const QJsonArray &batch)
{
    QList<EmailPtr> emails;
    emails.reserve(batch.size());
    for (const QJsonValue &element : batch) {
        if (!element.isObject())
            throw RecordError(QStringLiteral("A message in the batch is not an object"));
        emails.append(Email::fromJson(element.toObject()));
    }
    return emails;
}

// Starts an operation for a view and keeps its failure in the log instead of losing it.
QCoro::Task<> runForView(QCoro::Task<> operation, const char *what)
{
    try {
        co_await std::move(operation);
    } catch (const std::exception &error) {
        qCWarning(lcMail, "%s failed: %s", what, error.what());
    }
}

QString localPath(const QString &pathOrUrl)
{
    const QUrl url(pathOrUrl);
    return url.isLocalFile() ? url.toLocalFile() : pathOrUrl;
}

} // namespace

struct EmailService::Private
{
    explicit Private(QObject *context) : messages(context), batches(context), uploads(context) {}

    // One line per message id: opening, tag and folder changes and deletion of one message.
    SerialLanes messages;
    // One line for everything that fills `emails` from outside: the start load and both kinds of batch.
    SerialLanes batches;
    // One line for adding attached files.
    SerialLanes uploads;
    // Counts the clears of the attached files: a check that began before a clear adds nothing.
    quint64 uploadGeneration = 0;
};

namespace {
const QString batchLane = QStringLiteral("batches");
}

EmailService::EmailService(EmailStore *store, std::unique_ptr<api::ApiService> apiService, QObject *parent)
    : system::Service(parent), d(std::make_unique<Private>(this)), m_store(store), m_apiService(std::move(apiService))
{
    // The store completes the message a saved message answers from the backend, through us.
    if (m_store)
        m_store->setReplyFetcher([this](QString id) { return getEmailFromApi(std::move(id)); });
}

EmailService::~EmailService() = default;

EmailService *EmailService::create(QQmlEngine *, QJSEngine *)
{
    auto *service = system::ServiceRegistry::instance().tryFind<EmailService>();
    if (!service) {
        qWarning("EmailService was used from a view before it was registered");
        return nullptr;
    }
    QJSEngine::setObjectOwnership(service, QJSEngine::CppOwnership);
    return service;
}

void EmailService::onInit()
{
    QPointer<EmailService> self(this);
    platform::PlatformRegistry::notifications().setClickHandler([self](const QString &id) {
        if (self)
            self->onNotificationClicked(id);
    });
    runForView(loadEmails(), "Loading the stored mail"); // start-up goes on while the box decodes
}

// ---- state ----

QVariantMap EmailService::selectedEmailForViews() const
{
    if (!m_selectedEmail)
        return emailForViews(Email(), 0);
    return emailForViews(*m_selectedEmail, 1);
}

QVariantList EmailService::uploadedFilesForViews() const
{
    QVariantList files;
    files.reserve(m_uploadedFiles.size());
    for (const PickedFile &file : m_uploadedFiles) {
        files.append(QVariantMap{
            {QStringLiteral("name"), file.name},
            {QStringLiteral("path"), file.path},
            {QStringLiteral("mimeType"), file.mimeType.value_or(QString())},
            {QStringLiteral("size"), file.content ? qint64(file.content->size()) : file.size()},
        });
    }
    return files;
}

void EmailService::setIsLoading(bool value)
{
    if (m_isLoading == value)
        return;
    m_isLoading = value;
    Q_EMIT isLoadingChanged();
}

void EmailService::setIsComposeSelected(bool value)
{
    if (m_isComposeSelected == value)
        return;
    m_isComposeSelected = value;
    Q_EMIT isComposeSelectedChanged();
}

void EmailService::setIsReplyingEmail(bool value)
{
    if (m_isReplyingEmail == value)
        return;
    m_isReplyingEmail = value;
    Q_EMIT isReplyingEmailChanged();
}

void EmailService::setIsForwardingEmail(bool value)
{
    if (m_isForwardingEmail == value)
        return;
    m_isForwardingEmail = value;
    Q_EMIT isForwardingEmailChanged();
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
    m_selectedEmail = email ? std::move(email) : Email::empty();
    Q_EMIT selectedEmailChanged();
    notifyListeners();
}

void EmailService::notifyListeners()
{
    // Records change in place, and the open message is one of them: both the rows and the open
    // message's fields are read again.
    m_emails.notifyChanged();
    Q_EMIT selectedEmailChanged();
    Q_EMIT changed();
}

// ---- opening and tag operations ----

QCoro::Task<> EmailService::loadEmails()
{
    // Batches that arrive while the box is decoding wait, so the stored list cannot replace them.
    auto turn = co_await d->batches.enter(batchLane);
    setIsLoading(true);
    QList<EmailPtr> stored;
    try {
        stored = co_await m_store->loadEmails();
    } catch (...) {
        setIsLoading(false);
        throw;
    }
    if (stored.isEmpty()) {
        setIsLoading(false);
        co_return;
    }
    m_emails.replaceAll(std::move(stored));
    setIsLoading(false);
    notifyListeners();
}

QCoro::Task<> EmailService::getEmail(QString id)
{
    auto turn = co_await d->messages.enter(id);

    EmailPtr email = co_await m_store->getEmail(id);
    if (!email)
        email = co_await getEmailFromApi(id);
    if (!email) {
        api::ToviraSnackbar::showErrorSnackbar(QStringLiteral("Email not found."));
        co_return;
    }
    m_selectedEmail = email;
    Q_EMIT selectedEmailChanged();

    if (email->hasTag(tag::Unread)) {
        const QString path = api::EmailEndpoint::removeEmailTag(id).path();
        const api::RequestBody body(QJsonObject{{QStringLiteral("tag"), tag::Unread}});
        const api::ApiResponse result = co_await m_apiService->put(path, body);
        if (!result.ok())
            co_return; // still unread here; the next opening asks again

        QStringList tags;
        const QJsonArray returned = result.response->data.toObject().value(QStringLiteral("tags")).toArray();
        for (const QJsonValue &value : returned)
            tags.append(value.isString() ? value.toString() : value.toVariant().toString());

        co_await m_store->updateEmailTag(id, tags);

        const EmailPtr listed = m_emails.findById(id);
        if (!listed)
            co_return;
        listed->tags = tags;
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
    auto turn = co_await d->messages.enter(id);
    const EmailPtr email = m_emails.findById(id);
    if (!email)
        co_return;
    if (email->hasTag(tag::Pinned)) {
        api::ToviraSnackbar::showErrorSnackbar(QStringLiteral("Email already pinned."));
        co_return;
    }
    co_await m_store->pinEmail(id);
    // The list normally holds the store's own record; when it holds another instance, mark it too.
    if (!email->hasTag(tag::Pinned))
        email->tags.append(tag::Pinned);
    co_await m_apiService->put(api::EmailEndpoint::pinEmail(id).path());
    notifyListeners();
}

QCoro::Task<> EmailService::unpinEmail(QString id)
{
    auto turn = co_await d->messages.enter(id);
    const EmailPtr email = m_emails.findById(id);
    if (!email)
        co_return;
    if (!email->hasTag(tag::Pinned)) {
        api::ToviraSnackbar::showErrorSnackbar(QStringLiteral("Email is not pinned."));
        co_return;
    }
    email->tags.removeOne(tag::Pinned);
    co_await m_store->unpinEmail(id);
    co_await m_apiService->put(api::EmailEndpoint::unpinEmail(id).path());
    notifyListeners();
}

QCoro::Task<> EmailService::trashEmail(QString id)
{
    auto turn = co_await d->messages.enter(id);
    const EmailPtr email = m_emails.findById(id);
    if (!email)
        co_return;
    if (email->hasTag(tag::Trash)) {
        api::ToviraSnackbar::showErrorSnackbar(QStringLiteral("Email already in trash."));
        co_return;
    }
    email->tags = QStringList{tag::Trash};
    co_await m_store->trashEmail(id);
    co_await m_apiService->put(api::EmailEndpoint::trashEmail(id).path());
    m_selectedEmail = Email::empty();
    Q_EMIT selectedEmailChanged();
    notifyListeners();
}

QCoro::Task<> EmailService::moveToInbox(QString id)
{
    auto turn = co_await d->messages.enter(id);
    const EmailPtr email = m_emails.findById(id);
    if (!email || email->hasTag(tag::Inbox))
        co_return;
    email->tags = QStringList{tag::Inbox};
    co_await m_store->moveToInbox(id);
    co_await m_apiService->put(api::EmailEndpoint::moveToInbox(id).path());
    m_selectedEmail = Email::empty();
    Q_EMIT selectedEmailChanged();
    notifyListeners();
}

QCoro::Task<> EmailService::deleteEmail(QString id)
{
    auto turn = co_await d->messages.enter(id);
    m_emails.removeById(id);
    co_await m_store->deleteEmail(id);
    co_await m_apiService->deleteRequest(api::EmailEndpoint::deleteEmail(id).path());
    m_selectedEmail = Email::empty();
    Q_EMIT selectedEmailChanged();
    notifyListeners();
    api::ToviraSnackbar::showSuccessSnackbar(QStringLiteral("Email deleted successfully."));
}

// ---- incoming mail ----

QCoro::Task<> EmailService::saveIncomingEmails(QJsonArray batch)
{
    // A batch that does not decode fails as a whole, before anything is shown or stored.
    QList<EmailPtr> decoded = decodeBatch(batch);
    if (decoded.isEmpty())
        co_return;

    // Batches go one after the other, so a message that arrives twice in quick succession is
    // compared against a list that already holds it the second time.
    auto turn = co_await d->batches.enter(batchLane);

    std::reverse(decoded.begin(), decoded.end());
    QList<EmailPtr> fresh;
    fresh.reserve(decoded.size());
    for (EmailPtr &email : decoded) {
        if (!m_emails.containsId(email->id))
            fresh.append(std::move(email));
    }
    if (fresh.isEmpty())
        co_return;

    showEmailNotifications(fresh);
    co_await m_store->saveEmails(fresh);
    m_emails.append(fresh);
    setIsLoading(false);
    notifyListeners();
}

QCoro::Task<> EmailService::saveEmails(QJsonArray batch)
{
    const QList<EmailPtr> decoded = decodeBatch(batch);
    auto turn = co_await d->batches.enter(batchLane);
    if (decoded.isEmpty()) {
        setIsLoading(false);
        co_return;
    }
    co_await m_store->saveEmails(decoded);
    m_emails.append(decoded);
    setIsLoading(false);
    notifyListeners();
}

void EmailService::showEmailNotifications(const QList<EmailPtr> &emails)
{
    platform::Notifications &notifications = platform::PlatformRegistry::notifications();
    for (const EmailPtr &email : emails) {
        const QString title = QStringLiteral("Tovira - ") + email->receivedFrom;
        const QString body = QString(10, QLatin1Char(' ')) + email->emailPreview + QLatin1Char('\n') +
                             QString(8, QLatin1Char(' '));
        notifications.show(email->id, title, body);
    }
}

void EmailService::onNotificationClicked(const QString &id)
{
    setIsComposeSelected(false);
    runForView(getEmail(id), "Opening a message from its notification");
    platform::WindowControl &window = platform::PlatformRegistry::windowControl();
    window.show();
    window.focus();
}

// ---- sending, drafts, attachments ----

QCoro::Task<bool> EmailService::sendEmail(SendEmailDto body)
{
    const api::RequestBody json(body.toJson());
    const api::ApiResponse result = co_await m_apiService->post(api::EmailEndpoint::sendEmail().path(), json);
    if (result.ok())
        api::ToviraSnackbar::showSuccessSnackbar(QStringLiteral("Email sent successfully."));
    else
        api::ToviraSnackbar::showErrorSnackbar(sendFailedText());
    co_return result.ok();
}

QCoro::Task<bool> EmailService::replyEmail(SendEmailDto body, QString id)
{
    const api::RequestBody json(body.toJson());
    const api::ApiResponse result = co_await m_apiService->post(api::EmailEndpoint::replyEmail(id).path(), json);
    if (result.ok())
        api::ToviraSnackbar::showSuccessSnackbar(QStringLiteral("Email replied successfully."));
    else
        api::ToviraSnackbar::showErrorSnackbar(replyFailedText());
    co_return result.ok();
}

QCoro::Task<api::ApiResponse> EmailService::draftEmail(DraftEmailDto body)
{
    const api::RequestBody json(body.toJson());
    co_return co_await m_apiService->post(api::EmailEndpoint::draftEmail().path(), json);
}

QCoro::Task<> EmailService::uploadFiles(QList<PickedFile> files)
{
    // Checks and append are one step per call: the next call starts from the list this one left.
    const quint64 generation = d->uploadGeneration;
    const auto turn = co_await d->uploads.enter(QStringLiteral("uploads"));

    // 1. The same path twice. Files handed over as bytes have no path and never match.
    for (const PickedFile &file : files) {
        if (file.path.isEmpty())
            continue;
        const bool attached = std::any_of(m_uploadedFiles.cbegin(), m_uploadedFiles.cend(),
                                          [&file](const PickedFile &other) { return other.path == file.path; });
        if (attached) {
            api::ToviraSnackbar::showErrorSnackbar(QStringLiteral("Image already uploaded."));
            co_return;
        }
    }

    // 2. One file too large. A file whose size on disk is already over the limit is refused without
    // loading it into memory; the others are measured by their content.
    QList<qint64> newSizes;
    for (const PickedFile &file : files) {
        qint64 bytes = file.content ? file.content->size() : file.size();
        if (bytes <= maxUploadBytes) {
            const QByteArray content = co_await file.readContent();
            bytes = content.size();
        }
        if (bytes > maxUploadBytes) {
            api::ToviraSnackbar::showErrorSnackbar(
                QStringLiteral("Files are too large. Files can't be larger than 20 MB."));
            co_return;
        }
        newSizes.append(bytes);
    }

    // 3. Too many.
    if (m_uploadedFiles.size() + files.size() > maxUploadedFiles) {
        api::ToviraSnackbar::showErrorSnackbar(QStringLiteral("Too many files. You can't upload more than 4 files."));
        co_return;
    }

    // 4. Total too large. Files already attached are measured again: they may have changed on disk.
    // Bytes are added up exactly; the limit is the same 20 MB.
    const QList<PickedFile> attached = m_uploadedFiles;
    qint64 total = 0;
    for (const PickedFile &file : attached) {
        const QByteArray content = co_await file.readContent();
        total += content.size();
    }
    for (qint64 bytes : newSizes)
        total += bytes;
    if (total > maxUploadBytes) {
        api::ToviraSnackbar::showErrorSnackbar(QStringLiteral("Total file size exceeded."));
        co_return;
    }

    // The list was cleared (a message was sent or saved) after the files were picked: they were
    // picked for that message, not the next one.
    if (generation != d->uploadGeneration)
        co_return;
    m_uploadedFiles.append(files);
    Q_EMIT uploadedFilesChanged();
    Q_EMIT changed();
}

void EmailService::removeFile(const PickedFile &file)
{
    const QString name = file.name;
    m_uploadedFiles.removeIf([&name](const PickedFile &attached) { return attached.name == name; });
    Q_EMIT uploadedFilesChanged();
    Q_EMIT changed();
}

void EmailService::clearUploadedFiles()
{
    ++d->uploadGeneration;
    m_uploadedFiles.clear();
    Q_EMIT uploadedFilesChanged();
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
    runForView(getEmail(id), "Opening a message");
}

void EmailService::pin(const QString &id)
{
    runForView(pinEmail(id), "Pinning a message");
}

void EmailService::unpin(const QString &id)
{
    runForView(unpinEmail(id), "Unpinning a message");
}

void EmailService::trash(const QString &id)
{
    runForView(trashEmail(id), "Moving a message to the trash");
}

void EmailService::moveEmailToInbox(const QString &id)
{
    runForView(moveToInbox(id), "Moving a message to the inbox");
}

void EmailService::remove(const QString &id)
{
    runForView(deleteEmail(id), "Deleting a message");
}

void EmailService::uploadPaths(const QStringList &paths)
{
    QList<PickedFile> files;
    files.reserve(paths.size());
    const QMimeDatabase types;
    for (const QString &path : paths) {
        const QString local = localPath(path);
        const QMimeType type = types.mimeTypeForFile(local);
        files.append(PickedFile::fromPath(local, type.isValid() ? std::optional<QString>(type.name()) : std::nullopt));
    }
    auto upload = [](QPointer<EmailService> self, QList<PickedFile> picked) -> QCoro::Task<> {
        try {
            co_await self->uploadFiles(std::move(picked));
        } catch (const FileReadError &error) {
            qCWarning(lcMail, "A picked file could not be read: %s", error.what());
            if (self)
                api::ToviraSnackbar::showErrorSnackbar(fileUnreadableText());
        }
    };
    upload(QPointer<EmailService>(this), std::move(files));
}

void EmailService::removeFileNamed(const QString &name)
{
    PickedFile file;
    file.name = name;
    removeFile(file);
}

} // namespace tovira::email
