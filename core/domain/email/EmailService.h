#pragma once

// The contract of the mail service. Screens, the live channel and the sign-in read and call exactly
// this; the implementation lives in EmailService.cpp.

#include "domain/system/QmlSingleton.h"
#include "ComposeState.h"
#include "Email.h"
#include "EmailListModel.h"
#include "EmailStore.h"
#include "MailNotifications.h"
#include "OpenMessage.h"
#include "SelectedEmailMenu.h"
#include "UnreadCounts.h"
#include "domain/api/ApiResponse.h"
#include "domain/api/ApiService.h"
#include "domain/email/dtos/AttachmentResponse.h"
#include "domain/email/dtos/DraftEmailDto.h"
#include "domain/email/dtos/PickedFile.h"
#include "domain/email/dtos/SendEmailDto.h"
#include "domain/system/Service.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QVariantMap>

#include <memory>
#include <stdexcept>

namespace tovira::email {

// An attachment download that failed or gave something other than what was asked for. The
// attachment views turn it into their own notices.
class AttachmentDownloadError : public std::runtime_error
{
public:
    explicit AttachmentDownloadError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The mailbox while the program runs: the list every mail screen watches, the open message
// (OpenMessage), the chosen folder, the compose state with its attached files (ComposeState), and
// every operation on mail, each in the order store, then backend, then state. New mail raises
// desktop notifications (MailNotifications).
class EmailService : public system::Service, public system::RegisteredSingleton<EmailService>
{
    Q_OBJECT
    Q_PROPERTY(tovira::email::EmailListModel *emails READ emails CONSTANT)
    // The unread messages of each folder, following `emails`.
    Q_PROPERTY(tovira::email::UnreadCounts *unreadCounts READ unreadCounts CONSTANT)
    Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY isLoadingChanged)
    // Every field of the open message for views (keys as in Email, camelCase; "attachments" a list of
    // maps with filename, mimeType, attachmentId, size; "reply" null, an id text, or such a map);
    // an empty "id" means no message is open.
    Q_PROPERTY(QVariantMap selectedEmail READ selectedEmailForViews NOTIFY selectedEmailChanged)
    Q_PROPERTY(QString selectedEmailId READ selectedEmailId NOTIFY selectedEmailChanged)
    Q_PROPERTY(bool isComposeSelected READ isComposeSelected WRITE setIsComposeSelected NOTIFY isComposeSelectedChanged)
    Q_PROPERTY(bool isForwardingEmail READ isForwardingEmail WRITE setIsForwardingEmail NOTIFY isForwardingEmailChanged)
    Q_PROPERTY(bool isReplyingEmail READ isReplyingEmail WRITE setIsReplyingEmail NOTIFY isReplyingEmailChanged)
    Q_PROPERTY(int selectedEmailMenu READ selectedEmailMenuValue WRITE setSelectedEmailMenuValue NOTIFY selectedEmailMenuChanged)
    // [{name, path, mimeType, size}] in the order they were added.
    Q_PROPERTY(QVariantList uploadedFiles READ uploadedFilesForViews NOTIFY uploadedFilesChanged)

public:
    EmailService(EmailStore *store, std::unique_ptr<api::ApiService> apiService, QObject *parent = nullptr);
    ~EmailService() override;

    // Start step: starts loadEmails without waiting for it.
    void onInit() override;

    EmailListModel *emails() { return &m_emails; }
    UnreadCounts *unreadCounts() { return &m_unreadCounts; }
    api::ApiService &apiService() { return *m_apiService; }

    bool isLoading() const { return m_isLoading; }
    EmailPtr selectedEmail() const { return m_open.email(); }
    QVariantMap selectedEmailForViews() const { return m_open.forViews(); }
    QString selectedEmailId() const { return m_open.id(); }
    bool isComposeSelected() const { return m_compose.isComposeSelected(); }
    bool isForwardingEmail() const { return m_compose.isForwardingEmail(); }
    bool isReplyingEmail() const { return m_compose.isReplyingEmail(); }
    SelectedEmailMenu selectedEmailMenu() const { return m_selectedEmailMenu; }
    int selectedEmailMenuValue() const { return m_selectedEmailMenu; }
    const QList<PickedFile> &uploadedFiles() const { return m_compose.uploadedFiles(); }
    QVariantList uploadedFilesForViews() const { return m_compose.uploadedFilesForViews(); }
    // See ComposeState.
    void keepUnsavedFields(QVariantMap fields) { m_compose.keepUnsavedFields(std::move(fields)); }
    QVariantMap takeUnsavedFields() { return m_compose.takeUnsavedFields(); }

    // The five setters assign and notify when the value differs.
    Q_INVOKABLE void setIsLoading(bool value);
    Q_INVOKABLE void setIsComposeSelected(bool value) { m_compose.setIsComposeSelected(value); }
    Q_INVOKABLE void setIsReplyingEmail(bool value) { m_compose.setIsReplyingEmail(value); }
    Q_INVOKABLE void setIsForwardingEmail(bool value) { m_compose.setIsForwardingEmail(value); }
    void setSelectedEmailMenu(SelectedEmailMenu menu);
    Q_INVOKABLE void setSelectedEmailMenuValue(int menu) { setSelectedEmailMenu(static_cast<SelectedEmailMenu>(menu)); }
    // Assigns the open message, then notifies observers.
    void updateSelectedEmail(EmailPtr email);
    // The general notification: the list redraws after records changed in place.
    Q_INVOKABLE void notifyListeners();

    // Opening and tag operations. Operations on one message run one after the other.
    QCoro::Task<> loadEmails();
    QCoro::Task<> getEmail(QString id);
    QCoro::Task<EmailPtr> getEmailFromApi(QString id);
    QCoro::Task<> pinEmail(QString id);
    QCoro::Task<> unpinEmail(QString id);
    QCoro::Task<> trashEmail(QString id);
    QCoro::Task<> moveToInbox(QString id);
    QCoro::Task<> deleteEmail(QString id);
    // The second half of a trash, move or deletion that the list already shows (it was held back so
    // that it could be undone): the store and then the backend learn of it. The list, the open
    // message and the notices are left as they are.
    QCoro::Task<> commitTrash(QString id);
    QCoro::Task<> commitMoveToInbox(QString id);
    QCoro::Task<> commitDelete(QString id);

    // Incoming mail. Batches of new mail are handled in arrival order.
    QCoro::Task<> saveIncomingEmails(QJsonArray batch);
    QCoro::Task<> saveEmails(QJsonArray batch);
    void showEmailNotifications(const QList<EmailPtr> &emails) { MailNotifications::show(emails); }
    // The click on a desktop notification of message `id`.
    void onNotificationClicked(const QString &id);

    // Sending, drafts, attachments. Send and reply tell whether the backend took the message, so
    // that the form can keep what the user wrote when it did not.
    QCoro::Task<bool> sendEmail(SendEmailDto body);
    QCoro::Task<bool> replyEmail(SendEmailDto body, QString id);
    QCoro::Task<api::ApiResponse> draftEmail(DraftEmailDto body);
    // The files attached to the message being written (see ComposeState).
    QCoro::Task<> uploadFiles(QList<PickedFile> files) { return m_compose.uploadFiles(std::move(files)); }
    void removeFile(const PickedFile &file) { m_compose.removeFile(file.name); }
    void clearUploadedFiles() { m_compose.clearUploadedFiles(); }
    // Throw when the call failed or the body is not what was asked for.
    QCoro::Task<AttachmentResponse> downloadAttachment(QString emailId, QString attachmentId);
    QCoro::Task<QList<AttachmentResponse>> downloadAttachments(QString emailId);

    // The same for views; each starts the operation without waiting.
    Q_INVOKABLE void openEmail(const QString &id);
    Q_INVOKABLE void pin(const QString &id);
    Q_INVOKABLE void unpin(const QString &id);
    Q_INVOKABLE void trash(const QString &id);
    Q_INVOKABLE void moveEmailToInbox(const QString &id);
    Q_INVOKABLE void remove(const QString &id);
    // Adds files by local path or file: URL, each with the MIME type its name and content tell.
    Q_INVOKABLE void uploadPaths(const QStringList &paths) { m_compose.uploadPaths(paths); }
    Q_INVOKABLE void removeFileNamed(const QString &name) { m_compose.removeFile(name); }

    // How long to wait before trying a store that failed again: doubling from the first delay up to
    // the longest. Tests shorten them.
    struct StoreRetry
    {
        int firstDelayMs = 1000;
        int maxDelayMs = 60 * 1000;
    };
    void setStoreRetry(StoreRetry retry);
    // Messages listed but not yet written to the store, because the store could not be opened or
    // written; they are written as soon as it can be.
    int unwrittenCount() const;

    // Up to this many new messages of one batch raise a notification each; more raise one summary.
    static constexpr int maxNotificationsPerBatch = MailNotifications::maxPerBatch;
    // The summary's text: "12 new messages".
    static QString newMessagesText(int count) { return MailNotifications::newMessagesText(count); }
    // Told once when the store cannot be opened or written (until it works again).
    static QString storeUnavailableText()
    {
        return QStringLiteral("Stored mail is not available. New mail is kept and saved as soon as possible.");
    }

    // The notices of this service that are not plain confirmations.
    static QString sendFailedText() { return QStringLiteral("Email could not be sent."); }
    static QString replyFailedText() { return QStringLiteral("Reply could not be sent."); }
    static QString fileUnreadableText() { return ComposeState::fileUnreadableText(); }
    // Limits on the files attached to the message being written.
    static constexpr int maxUploadedFiles = ComposeState::maxUploadedFiles;
    static constexpr qint64 maxUploadBytes = ComposeState::maxUploadBytes;

Q_SIGNALS:
    void isLoadingChanged();
    void selectedEmailChanged();
    void isComposeSelectedChanged();
    void isForwardingEmailChanged();
    void isReplyingEmailChanged();
    void selectedEmailMenuChanged();
    void uploadedFilesChanged();
    // The general notification.
    void changed();

private:
    struct Private;
    std::unique_ptr<Private> d;

    // Writes the messages (and any kept back earlier); when the store fails they are kept in memory
    // and written later. Never throws for a store failure.
    QCoro::Task<> storeOrKeep(QList<EmailPtr> emails);
    // Fetches the messages that stored messages answer (each named by the id it had when it came) and
    // attaches them, outside every lane.
    QCoro::Task<> completeReplies(QList<std::pair<EmailPtr, QString>> replies);
    void storeUnavailable(const QString &reason);
    void storeAvailable();
    void scheduleStoreRetry();
    QCoro::Task<> retryStore();

    EmailStore *m_store;
    std::unique_ptr<api::ApiService> m_apiService;
    EmailListModel m_emails;
    UnreadCounts m_unreadCounts{&m_emails};
    bool m_isLoading = false;
    OpenMessage m_open;
    ComposeState m_compose;
    SelectedEmailMenu m_selectedEmailMenu = SelectedEmailMenu::Inbox;
};

} // namespace tovira::email
