/*
 * Sends the shared editor's text and the picked files as a reply to the open message. The view
 * starts a coroutine that takes the message id, files and form values, builds the request body,
 * hands it to the mail service and clears the editor and files on success. A sending flag spans
 * the whole run and keeps a second one from starting. The services are held through guarded
 * pointers, which turn null when their object is destroyed.
 */
#include "QuickReply.h"

#include "layout/ToviraSnackbar.h"
#include "domain/email/EmailService.h"
#include "domain/email/dtos/SendEmailDto.h"
#include "domain/system/BackgroundTasks.h"
#include "domain/system/ServiceRegistry.h"
#include "widgets/text_editor/TextEditorController.h"
#include "domain/user/UserService.h"

#include <QLoggingCategory>

namespace tovira::pages {

Q_LOGGING_CATEGORY(lcQuickReply, "tovira.quickreply")

QuickReply::QuickReply(QObject *parent)
    : QuickReply(system::ServiceRegistry::instance().tryFind<email::EmailService>(),
                 system::ServiceRegistry::instance().tryFind<user::UserService>(),
                 system::ServiceRegistry::instance().tryFind<text_editor::TextEditorController>(), parent)
{
}

QuickReply::QuickReply(email::EmailService *mail, user::UserService *users, text_editor::TextEditorController *editor,
                       QObject *parent)
    : QObject(parent), m_mail(mail), m_users(users), m_editor(editor)
{
}

QuickReply::~QuickReply() = default;

void QuickReply::setIsSending(bool value)
{
    if (m_isSending == value)
        return;
    m_isSending = value;
    Q_EMIT isSendingChanged();
}

QVariantMap QuickReply::requestFields() const
{
    // Any missing source gives an empty value rather than an error. An open message with the
    // subject "Plan" gives "Re: Plan"; with none open the subject is just "Re: ".
    const email::EmailPtr open = m_mail ? m_mail->selectedEmail() : nullptr;
    return {
        {QStringLiteral("to"), open ? open->receivedFrom : QString()},
        {QStringLiteral("subject"), QStringLiteral("Re: ") + (open ? open->subject() : QString())},
        {QStringLiteral("message"), m_editor ? m_editor->plainText() : QString()},
        {QStringLiteral("email_provider"), QStringLiteral("GMAIL")},
        {QStringLiteral("send_from"), m_users ? m_users->selectedAccountEmail() : QString()},
    };
}

void QuickReply::send()
{
    system::startInBackground(sendReply(), "Sending a quick reply");
}

QCoro::Task<bool> QuickReply::sendReply()
{
    // These refusals are silent. A missing user service is not among them: the reply then goes on
    // with an empty "send_from".
    if (m_isSending || !m_mail || !m_editor)
        co_return false;
    const QString id = m_mail->selectedEmailId();
    if (id.isEmpty())
        co_return false;

    // 1. A press on an empty editor with nothing attached is a slip, not a reply of one line break.
    const QList<email::PickedFile> files = m_mail->uploadedFiles();
    // The id, files and fields are all taken before the first co_await, so opening another message
    // or typing on while the reply is under way does not change what is sent or to whom.
    const QVariantMap fields = requestFields();
    // Trimming serves this test alone; the text is sent with its white space. A lone "\n" without
    // files stops here, while the same text with one file goes on.
    if (fields.value(QStringLiteral("message")).toString().trimmed().isEmpty() && files.isEmpty()) {
        api::ToviraSnackbar::showErrorSnackbar(nothingToSendText());
        co_return false;
    }

    // Set before anything suspends, so a second press finds the flag and returns at the top.
    setIsSending(true);
    // The services and the view may go while the reply is on its way; only what is left is touched.
    QPointer<QuickReply> self(this);
    QPointer<email::EmailService> mail = m_mail;
    QPointer<text_editor::TextEditorController> editor = m_editor;
    bool replied = false;
    try {
        // 2. The body, with the files read.
        email::SendEmailDto body = co_await email::SendEmailDto::jsonWithAttachments(fields, files);
        // 3. The reply.
        if (mail)
            replied = co_await mail->replyEmail(std::move(body), id);
    } catch (const email::FileReadError &error) {
        // `replied` is still false here, so the text and files are kept and the flag is reset
        // below, ready for another try.
        qCWarning(lcQuickReply, "A file of the quick reply could not be read: %s", error.what());
        api::ToviraSnackbar::showErrorSnackbar(email::EmailService::fileUnreadableText());
    }

    // 4. Only a reply that went out empties the editor and the files.
    if (replied) {
        // Tested again because the service may have been destroyed during the wait, even though
        // the reply went out.
        if (mail) {
            mail->setIsComposeSelected(false);
            mail->clearUploadedFiles();
        }
        if (editor)
            editor->clear();
    }
    if (self) {
        // The flag falls before `replied` is emitted, so a handler of that signal can already
        // start the next reply.
        self->setIsSending(false);
        if (replied)
            Q_EMIT self->replied();
    }
    co_return replied;
}

} // namespace tovira::pages
