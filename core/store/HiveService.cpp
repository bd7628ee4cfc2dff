/*
 * Keeps the mailbox in one named box of a BoxStore and offers the mail operations on it as
 * coroutines. init or forDirectory builds the service; the operations then get the box and work on
 * its live records, so a changed tag or reply shows to other holders of the record before its
 * write ends. Changes made through changeTags are written in the background and a failed write is
 * only logged, while the other writes are awaited and throw to the caller. close waits for the
 * shutdown; onClose starts it and returns.
 */
#include "HiveService.h"

#include "AttachmentAdapter.h"
#include "BoxError.h"
#include "BoxStore.h"
#include "EmailAdapter.h"
#include "EmailBox.h"
#include "domain/system/BackgroundTasks.h"
#include "domain/system/BoxRelocation.h"
#include "domain/system/NoticeSink.h"
#include "domain/email/MailTags.h"
#include "platform/DocumentsDirectory.h"
#include "platform/PlatformRegistry.h"

#include <QDebug>
#include <QSet>

namespace tovira::system {

using email::EmailPtr;
using store::BoxKey;
using store::BoxValue;
using store::EmailBox;

namespace {

// A write started without waiting for it: its failure is not reported to the caller, only logged.
QCoro::Task<> writeInBackground(std::shared_ptr<EmailBox> box, QString key, EmailPtr email)
{
    try {
        auto writing = box->put(key, BoxValue::record(email));
        co_await writing;
    } catch (const std::exception &error) {
        qWarning().noquote() << QStringLiteral("Could not store the record %1: %2").arg(key, QString::fromLocal8Bit(error.what()));
    }
}

// Takes the store by value, so the coroutine keeps it alive even if the service is destroyed
// before the closing ends. Exceptions stop here, in the log, because no caller waits for the
// result.
QCoro::Task<> closeInBackground(std::shared_ptr<store::BoxStore> store, QString boxName)
{
    try {
        auto opening = store->openBox(boxName);
        auto box = co_await opening;
        co_await box->close();
        co_await store->closeAll();
    } catch (const std::exception &error) {
        qWarning().noquote() << QStringLiteral("Could not close the local store: %1").arg(QString::fromLocal8Bit(error.what()));
    }
}

} // namespace

QCoro::Task<std::unique_ptr<HiveService>> HiveService::init()
{
    const platform::DocumentsDirectory &directories = platform::PlatformRegistry::documentsDirectory();
    const std::optional<QString> data = directories.appDataPath();
    if (!data || data->isEmpty())
        throw store::BoxError(noDocumentsDirectoryText());
    QString directory = *data;
    // Earlier versions kept the box in the documents directory: it moves over once, before it opens.
    if (const std::optional<QString> documents = directories.path(); documents && !documents->isEmpty()) {
        const BoxRelocation relocation = BoxRelocation::run(*documents, *data, QString::fromLatin1(BoxName));
        if (relocation.outcome == BoxRelocation::Outcome::Moved)
            qInfo().noquote() << relocation.message;
        else if (!relocation.message.isEmpty())
            qWarning().noquote() << relocation.message;
        // The relocation names the directory to open whatever its outcome was; without a documents
        // path the data directory stays.
        directory = relocation.directory;
    }
    co_return forDirectory(directory);
}

// Both adapters are registered before the service gets the store, because a box refuses a value of
// no registered type. No box is opened here; that waits until an operation asks for it.
std::unique_ptr<HiveService> HiveService::forDirectory(const QString &directory, const QString &boxName)
{
    auto store = store::BoxStore::create(directory);
    store->registerAdapter(std::make_shared<store::EmailAdapter>());
    store->registerAdapter(std::make_shared<store::AttachmentAdapter>());
    return std::make_unique<HiveService>(std::move(store), boxName);
}

HiveService::HiveService(std::shared_ptr<store::BoxStore> store, QString boxName)
    : m_store(std::move(store)), m_boxName(std::move(boxName))
{
}

HiveService::~HiveService() = default;

QCoro::Task<std::shared_ptr<EmailBox>> HiveService::box()
{
    // The local copy keeps the store alive while the opening is suspended, even if the service
    // goes away meanwhile.
    auto store = m_store;
    auto opening = store->openBox(m_boxName);
    co_return co_await opening;
}

QCoro::Task<QList<EmailPtr>> HiveService::loadEmails()
{
    auto box = co_await this->box();
    // These are the index's own instances, not copies, so a change to one shows to everyone who
    // holds it.
    co_return box->emails();
}

QCoro::Task<EmailPtr> HiveService::getEmail(QString id)
{
    auto box = co_await this->box();
    co_return box->getEmail(id);
}

QCoro::Task<> HiveService::saveEmails(QList<EmailPtr> emails)
{
    if (m_replyFetcher) {
        for (const EmailPtr &email : emails) {
            if (!email)
                continue;
            const email::Reply reply = email->reply();
            // Only a reply still given as an id is fetched; one that is already a record, or is
            // absent, stays as it is. When the fetcher finds nothing, the id is dropped and the
            // message is stored without a reply.
            if (const QString *repliedId = std::get_if<QString>(&reply)) {
                auto fetching = m_replyFetcher(*repliedId);
                const EmailPtr replied = co_await fetching;
                if (replied)
                    email->setReply(replied);
                else
                    email->setReply(std::monostate{});
            }
        }
    }
    // What the box does not hold yet, each id once (the first record of it), a write per hundred
    // messages: a batch of new mail or of an import is a few appends to the file, not one a message,
    // and a write's frames, which are encoded on this thread, hold it for a few milliseconds only.
    // (Whether the box holds an id is asked as each write is made: another write may have stored it
    // while the one before was on its way.)
    constexpr qsizetype PerWrite = 100;
    auto box = co_await this->box();
    QList<EmailPtr> fresh;
    QSet<QString> taken;
    for (const EmailPtr &email : std::as_const(emails)) {
        if (email && !taken.contains(email->id)) {
            taken.insert(email->id);
            fresh.append(email);
        }
    }
    // Slices count the unique records, not those still to be stored: 250 give slices of 100, 100
    // and 50, and if the box already holds 30 of the first, that write carries 70.
    for (qsizetype from = 0; from < fresh.size(); from += PerWrite) {
        std::vector<std::pair<BoxKey, BoxValue>> entries;
        for (qsizetype n = from; n < std::min(fresh.size(), from + PerWrite); ++n) {
            if (!box->containsKey(fresh.at(n)->id))
                entries.emplace_back(fresh.at(n)->id, BoxValue::record(fresh.at(n)));
        }
        if (entries.empty())
            continue;
        auto writing = box->putAll(std::move(entries));
        // Each write ends before the next slice is checked. If one throws, the slices written
        // before it stay stored and the later ones are not tried.
        co_await writing;
    }
}

QCoro::Task<> HiveService::changeTags(QString id, std::function<void(QStringList &)> change)
{
    auto box = co_await this->box();
    const EmailPtr email = box->getEmail(id);
    if (!email) {
        notices::error(notFoundText());
        co_return;
    }
    // The live record changes at once, and the task ends without waiting for the write. The
    // background coroutine holds the box and the record through shared pointers of its own.
    change(email->tags);
    system::startInBackground(writeInBackground(box, id, email), "Storing a changed record");
}

QCoro::Task<> HiveService::pinEmail(QString id)
{
    // Not a coroutine itself: the id and the lambda move into parameters that changeTags takes by
    // value, so the returned task refers to nothing local to this call.
    return changeTags(std::move(id), [](QStringList &tags) { tags.append(email::tag::Pinned); });
}

QCoro::Task<> HiveService::unpinEmail(QString id)
{
    return changeTags(std::move(id), [](QStringList &tags) { tags.removeOne(email::tag::Pinned); });
}

QCoro::Task<> HiveService::trashEmail(QString id)
{
    // Replaces the whole list, so a pinned message loses its pin as well; moveToInbox does the
    // same.
    return changeTags(std::move(id), [](QStringList &tags) { tags = QStringList{email::tag::Trash}; });
}

QCoro::Task<> HiveService::moveToInbox(QString id)
{
    return changeTags(std::move(id), [](QStringList &tags) { tags = QStringList{email::tag::Inbox}; });
}

QCoro::Task<> HiveService::deleteEmail(QString id)
{
    auto box = co_await this->box();
    // remove writes nothing for an absent key and would end in silence; this check lets the user
    // be told.
    if (!box->containsKey(id)) {
        notices::error(notFoundText());
        co_return;
    }
    auto removing = box->remove(id);
    co_await removing;
}

// Replaces all tags and, unlike changeTags, waits for the write, so a failure to store reaches the
// caller.
QCoro::Task<> HiveService::updateEmailTag(QString id, QStringList tags)
{
    auto box = co_await this->box();
    const EmailPtr email = box->getEmail(id);
    if (!email) {
        notices::error(notFoundText());
        co_return;
    }
    email->tags = tags;
    auto writing = box->put(id, BoxValue::record(email));
    co_await writing;
}

QCoro::Task<> HiveService::attachReply(QString id, QString repliedId, EmailPtr replied)
{
    auto box = co_await this->box();
    const EmailPtr email = box->getEmail(id);
    const email::Reply reply = email ? email->reply() : email::Reply{};
    const QString *current = std::get_if<QString>(&reply);
    // The message may have gone or its reply may have changed by now. If `repliedId` is "b" and
    // the reply is the id "c", a record or nothing, the message is left alone and nothing is
    // written.
    if (!current || *current != repliedId)
        co_return;
    if (replied)
        email->setReply(replied);
    else
        email->setReply(std::monostate{});
    auto writing = box->put(id, BoxValue::record(email));
    co_await writing;
}

QCoro::Task<> HiveService::close()
{
    auto store = m_store;
    auto opening = store->openBox(m_boxName);
    auto box = co_await opening;
    // The box goes first: its close waits for pending writes before the files are closed, and only
    // then is the store shut.
    co_await box->close();
    co_await store->closeAll();
}

void HiveService::onClose()
{
    system::startInBackground(closeInBackground(m_store, m_boxName), "Closing the local store");
}

} // namespace tovira::system
