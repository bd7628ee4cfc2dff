#include "ComposeController.h"

#include "layout/ToviraSnackbar.h"
#include "domain/email/EmailAddress.h"
#include "domain/email/EmailService.h"
#include "domain/email/RecordError.h"
#include "domain/email/dtos/DraftEmailDto.h"
#include "domain/email/dtos/SendEmailDto.h"
#include "domain/system/BackgroundTasks.h"
#include "domain/system/ServiceRegistry.h"
#include "widgets/text_editor/TextEditorController.h"
#include "domain/user/UserService.h"
#include "widgets/TextController.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCompose, "tovira.compose")

namespace tovira::pages {

namespace {

// These names serve both as keys of the typed fields and as names in the request, so the two must
// stay the same.
const QString toKey = QStringLiteral("to");
const QString ccKey = QStringLiteral("cc");
const QString bccKey = QStringLiteral("bcc");
const QString subjectKey = QStringLiteral("subject");
const QString messageKey = QStringLiteral("message");

// Counts the forms alive in the process. createDraft reads it to see whether a panel still belongs
// to some form.
int &liveFormCount()
{
    static int count = 0;
    return count;
}

// The files as a comparable list: what was attached when a request was built.
QStringList identities(const QList<email::PickedFile> &files)
{
    QStringList keys;
    keys.reserve(files.size());
    for (const email::PickedFile &file : files)
        keys << file.path + QLatin1Char('\n') + file.name;
    return keys;
}

// After a message or draft went out: empty the attachments and the editor, but only of what went
// out. Files added and text written since (in a form opened meanwhile) stay.
void clearWhatWentOut(email::EmailService *mail, text_editor::TextEditorController *editor,
                      const QList<email::PickedFile> &files, const QString &editorText)
{
    // With no files in the request there is nothing to take away, and attachments added since are
    // left alone.
    if (mail && !files.isEmpty()) {
        const QList<email::PickedFile> now = mail->uploadedFiles();
        if (identities(now) == identities(files)) {
            mail->clearUploadedFiles();
        } else {
            // The list changed while the request was on its way. If a and b went out and the list
            // is now a, b, c, then a and b are removed and c stays. The loop runs over a copy, so
            // removing is no problem for it.
            const QStringList sent = identities(files);
            for (const email::PickedFile &file : now) {
                if (sent.contains(identities({file}).constFirst()))
                    mail->removeFile(file);
            }
        }
    }
    // Compared with the exact, untrimmed text of the snapshot; one more typed character is enough
    // to keep the editor as it is.
    if (editor && editor->plainText() == editorText)
        editor->clear();
}

} // namespace

ComposeController::ComposeController(QObject *parent)
    : ComposeController(system::ServiceRegistry::instance().tryFind<email::EmailService>(),
                        system::ServiceRegistry::instance().tryFind<user::UserService>(),
                        system::ServiceRegistry::instance().tryFind<text_editor::TextEditorController>(), parent)
{
}

ComposeController::ComposeController(email::EmailService *mail, user::UserService *users,
                                     text_editor::TextEditorController *editor, QObject *parent)
    : QObject(parent), m_mail(mail), m_users(users), m_editor(editor)
{
    ++liveFormCount();
    if (m_mail) {
        connect(m_mail, &email::EmailService::isComposeSelectedChanged, this, [this] {
            // Keeps what the form held when its panel was first deselected. A click on a message
            // row deselects the panel and then clears the editor, so by the time the form closes
            // the body is gone from there.
            if (m_mail && !m_mail->isComposeSelected() && !m_isClosed && !m_atDeselect)
                m_atDeselect = draftInput();
        });
    }
}

ComposeController::~ComposeController()
{
    // The count goes down before the draft is started, so that createDraft does not take this
    // closing form for one that still uses the panel.
    --liveFormCount();
    formClosing();
}

int ComposeController::liveForms()
{
    return liveFormCount();
}

void ComposeController::setUp()
{
    if (m_isSetUp)
        return;
    m_isSetUp = true;
    if (!m_mail)
        return;
    m_isReplying = m_mail->isReplyingEmail();
    m_isForwarding = m_mail->isForwardingEmail();
    const email::EmailPtr selected = m_mail->selectedEmail();
    const QString subject = selected ? selected->subject() : QString();
    const QString sender = selected ? selected->receivedFrom : QString();
    m_replyToId = selected ? selected->id : QString();

    // What the inputs start with.
    m_initialTo = m_isReplying ? sender : QString();
    if (m_isForwarding && !subject.isEmpty())
        m_initialSubject = QStringLiteral("fw: ") + subject;
    else if (m_isReplying && !subject.isEmpty())
        m_initialSubject = QStringLiteral("Re: ") + subject;

    // A new message starts with the fields of the last closed form whose draft was not saved.
    if (!m_isReplying && !m_isForwarding) {
        const QVariantMap kept = m_mail->takeUnsavedFields();
        if (!kept.isEmpty()) {
            m_initialTo = kept.value(toKey).toString();
            m_initialCc = kept.value(ccKey).toString();
            m_initialBcc = kept.value(bccKey).toString();
            m_initialSubject = kept.value(subjectKey).toString();
            m_fields = kept;
            Q_EMIT fieldsChanged();
        }
        return;
    }

    // What the request starts with; only for a signed-in user.
    if (m_users && m_users->currentUser() && selected) {
        if (m_isForwarding) {
            if (m_editor)
                m_editor->insertPlainText(0, selected->textData());
            if (!subject.isEmpty())
                m_fields.insert(subjectKey, QStringLiteral("fw: ") + subject);
        }
        if (m_isReplying) {
            m_fields.insert(toKey, sender);
            m_fields.insert(subjectKey, QStringLiteral("Re: ") + subject);
        }
        Q_EMIT fieldsChanged();
    }
}

QString ComposeController::initialTo() const
{
    const_cast<ComposeController *>(this)->setUp();
    return m_initialTo;
}

QString ComposeController::initialCc() const
{
    const_cast<ComposeController *>(this)->setUp();
    return m_initialCc;
}

QString ComposeController::initialBcc() const
{
    const_cast<ComposeController *>(this)->setUp();
    return m_initialBcc;
}

QString ComposeController::initialSubject() const
{
    const_cast<ComposeController *>(this)->setUp();
    return m_initialSubject;
}

bool ComposeController::isReplying() const
{
    const_cast<ComposeController *>(this)->setUp();
    return m_isReplying;
}

bool ComposeController::isForwarding() const
{
    const_cast<ComposeController *>(this)->setUp();
    return m_isForwarding;
}

void ComposeController::setBccController(widgets::TextController *controller)
{
    if (m_bccController == controller)
        return;
    // The former input must be let go first, or its typing would still trigger the rewrite of the
    // new one.
    if (m_bccController)
        disconnect(m_bccController, nullptr, this, nullptr);
    m_bccController = controller;
    if (controller) {
        // After the input has recorded the text as typed (with its space), the text becomes the
        // trimmed addresses and a comma.
        connect(controller, &widgets::TextController::textChanged, this, [this] {
            if (!m_bccController)
                return;
            const QString typed = m_bccController->text();
            // Text that needs no rewrite ends here. This also stops the round started by setText
            // below, as its result ends in a comma and not in a space.
            if (bccAfterTyping(typed) == typed)
                return;
            // Queued, so that the other listeners of this change finish first. By then the user
            // may have typed on, so the text is replaced only if it is still the one seen here:
            // "ann " becomes "ann,".
            QMetaObject::invokeMethod(this, [this, typed] {
                if (m_bccController && m_bccController->text() == typed)
                    m_bccController->setText(bccAfterTyping(typed));
            }, Qt::QueuedConnection);
        });
    }
    Q_EMIT bccControllerChanged();
}

QString ComposeController::bccAfterTyping(const QString &text)
{
    if (!text.endsWith(QLatin1Char(' ')))
        return text;
    return text.trimmed() + QLatin1Char(',');
}

void ComposeController::handleInputChange(const QString &key, const QString &text)
{
    // The message is not among the accepted keys because its text is read from the editor when a
    // request is built.
    if (key != toKey && key != ccKey && key != bccKey && key != subjectKey)
        return;
    m_fields.insert(key, text);
    Q_EMIT fieldsChanged();
}

void ComposeController::handleSelectEmail(int index)
{
    if (!m_users || !m_users->currentUser())
        return;
    const auto &accounts = m_users->currentUser()->googleInformation;
    // The index counts all accounts of the user, as senderChoices hands it out; one that went
    // stale or is out of range is ignored.
    if (index < 0 || index >= accounts.size())
        return;
    m_users->setSelectedAccountEmail(accounts.at(index).email);
}

QVariantList ComposeController::senderChoices() const
{
    QVariantList choices;
    if (!m_users || !m_users->currentUser())
        return choices;
    const auto &accounts = m_users->currentUser()->googleInformation;
    const QString sender = m_users->selectedAccountEmail();
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        if (accounts.at(i).email == sender)
            continue;
        // The index is the place in the full account list, not in the choices. With three accounts
        // and the second selected, the choices carry 0 and 2.
        choices.append(QVariantMap{{QStringLiteral("email"), accounts.at(i).email}, {QStringLiteral("index"), int(i)}});
    }
    return choices;
}

bool ComposeController::validate()
{
    const QString to = m_fields.value(toKey).toString();
    const QString bcc = m_fields.value(bccKey).toString();
    // The To check is given the Bcc text as well, so both are read before either error is set. A
    // field not filled in yet counts as empty text.
    m_toError = email::validation::toError(to, bcc);
    m_bccError = email::validation::bccError(bcc);
    Q_EMIT errorsChanged();
    return m_toError.isEmpty() && m_bccError.isEmpty();
}

QVariantMap ComposeController::requestFields(bool trimMessage) const
{
    QVariantMap values;
    for (const QString &key : {toKey, ccKey, bccKey, subjectKey}) {
        // A field that was neither typed in nor prefilled is left out, not sent empty; createDraft
        // relies on this when it looks for content.
        if (m_fields.contains(key))
            values.insert(key, m_fields.value(key).toString());
    }
    const QString message = m_editor ? m_editor->plainText() : QString();
    // Drafts ask for the trimmed text, so that a body of blanks counts as empty; sent messages
    // keep the text as written.
    values.insert(messageKey, trimMessage ? message.trimmed() : message);
    values.insert(QStringLiteral("email_provider"), QStringLiteral("GMAIL"));
    values.insert(QStringLiteral("send_from"), m_users ? m_users->selectedAccountEmail() : QString());
    return values;
}

void ComposeController::setIsSent(bool value)
{
    if (m_isSent == value)
        return;
    m_isSent = value;
    Q_EMIT isSentChanged();
}

void ComposeController::setIsBusy(bool value)
{
    if (m_isBusy == value)
        return;
    m_isBusy = value;
    Q_EMIT isBusyChanged();
}

void ComposeController::send()
{
    if (m_isBusy)
        return;
    system::startInBackground(sendOrReply(m_isReplying), "Sending a message");
}

QCoro::Task<bool> ComposeController::handleSendEmail()
{
    return sendOrReply(false);
}

QCoro::Task<bool> ComposeController::replyEmail()
{
    return sendOrReply(true);
}

QCoro::Task<bool> ComposeController::sendOrReply(bool reply)
{
    // Tested here as well as in send, since handleSendEmail and replyEmail come straight to this
    // point.
    if (m_isBusy || !m_mail)
        co_return false;
    if (!validate())
        co_return false;
    // The form, the service and the editor may each go away while the coroutine waits. After a
    // co_await they are reached through these pointers, and the reply's id is a copy for the same
    // reason.
    QPointer<ComposeController> self(this);
    QPointer<email::EmailService> mail = m_mail;
    QPointer<text_editor::TextEditorController> editor = m_editor;
    const QString replyToId = m_replyToId;
    // A new message or forward counts as sent from here on, so that closing the form while it is on
    // its way makes no draft of it.
    if (!reply)
        setIsSent(true);
    setIsBusy(true);

    // Fields, files and editor text are taken together before the first wait. The request is built
    // from them, and the clean-up later compares against them to tell sent content from newer
    // content.
    const QVariantMap values = requestFields(false);
    const QList<email::PickedFile> files = mail->uploadedFiles();
    const QString editorText = editor ? editor->plainText() : QString();
    bool ok = false;
    try {
        email::SendEmailDto body = co_await email::SendEmailDto::jsonWithAttachments(values, files);
        // Reading the attachments may have taken a while, so the service is checked again before
        // use.
        if (!mail)
            co_return false;
        ok = reply ? co_await mail->replyEmail(std::move(body), replyToId) : co_await mail->sendEmail(std::move(body));
    } catch (const email::FileReadError &error) {
        qCWarning(lcCompose, "The message was not sent: %s", error.what());
        api::ToviraSnackbar::showErrorSnackbar(email::EmailService::fileUnreadableText());
    } catch (const email::RecordError &error) {
        qCWarning(lcCompose, "The message was not sent: %s", error.what());
    }

    if (ok) {
        // Only a form still in place closes the panel: a form opened since is the user's next message.
        if (mail && self)
            mail->setIsComposeSelected(false);
        clearWhatWentOut(mail, editor, files, editorText);
    }
    // Tested anew because closing the panel just above can lead to the form's removal; from here
    // on members are touched.
    if (self) {
        if (!ok && !reply)
            setIsSent(false); // nothing went out: closing the form now saves it as a draft
        setIsBusy(false);
        if (ok)
            Q_EMIT sent();
    }
    co_return ok;
}

ComposeController::DraftInput ComposeController::draftInput() const
{
    // The message in the values is trimmed but the separate editor text is not: clean-up compares
    // it with the editor's content, and for "Hi " a trimmed "Hi" would not match.
    return {requestFields(true), m_mail ? m_mail->uploadedFiles() : QList<email::PickedFile>(),
            m_editor ? m_editor->plainText() : QString()};
}

void ComposeController::formClosing()
{
    if (m_isClosed)
        return;
    // Set before anything else, so the form is closed once even if the destructor comes after an
    // earlier call, and a later deselect takes no new snapshot.
    m_isClosed = true;
    if (!m_mail)
        return;
    // A reply is never kept as a draft; the flag read when the form was set up counts too, as a row
    // click may clear the service's flag before the form is gone.
    if (!m_isReplying && !m_mail->isReplyingEmail() && !m_isSent) {
        DraftInput input = draftInput();
        // The editor was emptied after the panel was deselected (a message row was clicked): the
        // body written in this form is the one it held then.
        if (m_atDeselect && m_editor && m_editor->plainText().trimmed().isEmpty()) {
            // Only the body comes from the snapshot; the other fields and the files are those held
            // at closing. The editor text goes with it so that the clean-up compares against the
            // same body.
            input.values.insert(messageKey, m_atDeselect->values.value(messageKey));
            input.editorText = m_atDeselect->editorText;
        }
        // Counted as background work, so that shutting the services down waits for the draft.
        system::startInBackground(createDraft(std::move(input), m_mail, m_editor), "Saving the closed form as a draft");
    }
    // Reset after the draft decision above, which still reads the reply flag. The next form's
    // setup reads both, and would otherwise start as a reply or forward again.
    m_mail->setIsForwardingEmail(false);
    m_mail->setIsReplyingEmail(false);
}

QCoro::Task<ComposeController::DraftOutcome> ComposeController::createDraft(DraftInput input,
                                                                            QPointer<email::EmailService> mail,
                                                                            QPointer<text_editor::TextEditorController> editor)
{
    QVariantMap values = std::move(input.values);
    // The header fields as typed: what the next new message starts with if this draft is not saved.
    QVariantMap typed;
    for (const QString &key : {toKey, ccKey, bccKey, subjectKey}) {
        if (values.contains(key))
            typed.insert(key, values.value(key));
    }
    // A To that is not one address is left out; if the user had typed something there, they hear of it.
    bool droppedTo = false;
    if (values.contains(toKey) && !email::isValidEmailAddress(values.value(toKey).toString())) {
        droppedTo = !values.value(toKey).toString().isEmpty();
        values.remove(toKey);
    }
    const bool holdsSomething = values.contains(toKey) || values.contains(ccKey) || values.contains(bccKey) ||
                                values.contains(subjectKey) || !values.value(messageKey).toString().isEmpty();
    if (!holdsSomething) {
        if (droppedTo) {
            if (mail)
                mail->keepUnsavedFields(std::move(typed));
            api::ToviraSnackbar::showErrorSnackbar(draftNotSavedText());
        }
        co_return droppedTo ? DraftOutcome::NotSavedBadTo : DraftOutcome::NotNeeded;
    }
    if (!mail)
        co_return DraftOutcome::Failed;

    bool ok = false;
    try {
        email::DraftEmailDto body = co_await email::DraftEmailDto::jsonWithAttachments(values, input.files);
        if (!mail)
            co_return DraftOutcome::Failed;
        const api::ApiResponse result = co_await mail->draftEmail(std::move(body));
        ok = result.ok();
    } catch (const std::exception &error) {
        qCWarning(lcCompose, "The draft was not saved: %s", error.what());
    }
    if (!ok) {
        // The editor's text and the attachments stay for the next form, and so do the fields.
        if (mail)
            mail->keepUnsavedFields(std::move(typed));
        api::ToviraSnackbar::showErrorSnackbar(draftFailedText());
        co_return DraftOutcome::Failed;
    }
    if (mail && liveFormCount() == 0)
        mail->setIsComposeSelected(false);
    clearWhatWentOut(mail, editor, input.files, input.editorText);
    if (droppedTo) {
        api::ToviraSnackbar::showErrorSnackbar(draftWithoutToText());
        co_return DraftOutcome::SavedWithoutTo;
    }
    co_return DraftOutcome::Saved;
}

} // namespace tovira::pages
