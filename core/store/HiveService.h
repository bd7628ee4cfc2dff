#pragma once

#include "domain/email/Email.h"
#include "domain/email/EmailStore.h"
#include "domain/system/Service.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tovira::store {
class BoxStore;
class EmailBox;
} // namespace tovira::store

namespace tovira::system {

// The local mail store: every Email the program has received, in the box "emails" in the program's
// data directory (a box an earlier version left in the documents directory moves there). All
// operations are asynchronous; each obtains the box through the store, which opens it on first use.
// Records handed out are the box index's live instances.
class HiveService : public Service, public email::EmailStore
{
    Q_OBJECT
public:
    static constexpr const char *BoxName = "emails";

    // Completes a text `reply` (an id) with the answered message; the mail service plugs
    // EmailService::getEmailFromApi in here. The result may be none.
    using ReplyFetcher = std::function<QCoro::Task<email::EmailPtr>(QString id)>;

    // Points the store at the program's data directory (moving a box found in the documents directory
    // there first, see BoxRelocation) and registers the record types (Email with type id 1, then
    // Attachment with type id 2). Throws "Unable to get application documents directory" when the
    // platform has none.
    static QCoro::Task<std::unique_ptr<HiveService>> init();
    // The same over a given directory and box name, for tools and tests.
    static std::unique_ptr<HiveService> forDirectory(const QString &directory, const QString &boxName = QString::fromLatin1(BoxName));

    explicit HiveService(std::shared_ptr<store::BoxStore> store, QString boxName = QString::fromLatin1(BoxName));
    ~HiveService() override;

    void setReplyFetcher(ReplyFetcher fetcher) override { m_replyFetcher = std::move(fetcher); }
    const std::shared_ptr<store::BoxStore> &store() const { return m_store; }

    // The open box, opened on first use.
    QCoro::Task<std::shared_ptr<store::EmailBox>> box();

    // Every stored record, in key order (ascending id).
    QCoro::Task<QList<email::EmailPtr>> loadEmails() override;
    // The stored record with this id, or nullptr.
    QCoro::Task<email::EmailPtr> getEmail(QString id) override;
    // For each record in order, a text `reply` is first completed through the reply fetcher; then the
    // records are stored under their ids, a write per hundred, except those whose id is stored
    // already (or came earlier in the list). A failed write stores none of its records, and the
    // writes after it are not made.
    QCoro::Task<> saveEmails(QList<email::EmailPtr> emails) override;

    // These four change the stored record at once and start its write without waiting for it.
    QCoro::Task<> pinEmail(QString id) override;
    QCoro::Task<> unpinEmail(QString id) override;
    QCoro::Task<> trashEmail(QString id) override;
    QCoro::Task<> moveToInbox(QString id) override;
    // These two wait for their write.
    QCoro::Task<> deleteEmail(QString id) override;
    QCoro::Task<> updateEmailTag(QString id, QStringList tags) override;
    // Waits for its write.
    QCoro::Task<> attachReply(QString id, QString repliedId, email::EmailPtr replied) override;

    // Closes the box (opening it first when it is not open), then every other open box.
    QCoro::Task<> close();
    // The lifecycle hook: starts `close` (a running program never calls it).
    void onClose() override;

    static QString notFoundText() { return QStringLiteral("Email not found."); }
    static QString noDocumentsDirectoryText() { return QStringLiteral("Unable to get application documents directory"); }

private:
    QCoro::Task<> changeTags(QString id, std::function<void(QStringList &)> change);

    std::shared_ptr<store::BoxStore> m_store;
    QString m_boxName;
    ReplyFetcher m_replyFetcher;
};

} // namespace tovira::system
