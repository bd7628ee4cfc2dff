#pragma once

#include "domain/email/dtos/PickedFile.h"
#include "widgets/TextController.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QVariantMap>

#include <optional>

namespace tovira::email {
class EmailService;
}
namespace tovira::user {
class UserService;
}
namespace tovira::text_editor {
class TextEditorController;
}

namespace tovira::pages {

// The state and the rules of one compose form (new message, reply or forward): the header fields as
// typed, their validators, the request built from them, sending, replying, and the draft made when
// the form goes away unsent. The form's view lays it out and forwards its events here.
//
// Which case applies is read from the mail service when the form is set up. A send or reply whose
// backend call fails keeps everything: the fields, the editor's text and the attached files stay,
// and the form stays open so the user can try again.
class ComposeController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // "to", "cc", "bcc", "subject": present once typed into (or prefilled), the text exactly as typed.
    Q_PROPERTY(QVariantMap fields READ fields NOTIFY fieldsChanged)
    Q_PROPERTY(bool isSent READ isSent NOTIFY isSentChanged)
    Q_PROPERTY(bool isReplying READ isReplying CONSTANT)
    Q_PROPERTY(bool isForwarding READ isForwarding CONSTANT)
    // Starting texts of the inputs: a reply's or forward's, or for a new message the fields of the
    // last closed form whose draft was not saved. The case and the starting texts are fixed when the
    // form is set up, which reading any of them does if it has not happened yet.
    Q_PROPERTY(QString initialTo READ initialTo CONSTANT)
    Q_PROPERTY(QString initialCc READ initialCc CONSTANT)
    Q_PROPERTY(QString initialBcc READ initialBcc CONSTANT)
    Q_PROPERTY(QString initialSubject READ initialSubject CONSTANT)
    // The validators' messages from the last send attempt, empty when the field passed.
    Q_PROPERTY(QString toError READ toError NOTIFY errorsChanged)
    Q_PROPERTY(QString bccError READ bccError NOTIFY errorsChanged)
    // A send or reply is on its way.
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    // The Bcc input's text: a space typed at its end turns into a comma.
    Q_PROPERTY(tovira::widgets::TextController *bccController READ bccController WRITE setBccController NOTIFY
                   bccControllerChanged)

public:
    // For views: the services come from the registry.
    explicit ComposeController(QObject *parent = nullptr);
    // For tests: the services given.
    ComposeController(email::EmailService *mail, user::UserService *users, text_editor::TextEditorController *editor,
                      QObject *parent = nullptr);
    ~ComposeController() override;

    void classBegin() override {}
    void componentComplete() override { setUp(); }

    // Creation: prefills a reply or forward (a forward's body goes to the start of the editor; nothing
    // happens without a signed-in user), or a new message with the fields of an unsaved draft. Runs
    // once.
    void setUp();

    QVariantMap fields() const { return m_fields; }
    bool isSent() const { return m_isSent; }
    bool isReplying() const;
    bool isForwarding() const;
    // Both set the form up first if the view asks before its setup ran.
    QString initialTo() const;
    QString initialCc() const;
    QString initialBcc() const;
    QString initialSubject() const;
    QString toError() const { return m_toError; }
    QString bccError() const { return m_bccError; }
    bool isBusy() const { return m_isBusy; }
    widgets::TextController *bccController() const { return m_bccController; }
    void setBccController(widgets::TextController *controller);

    Q_INVOKABLE void handleInputChange(const QString &key, const QString &text);
    // Makes the linked account at that position (in the user's order) the sender.
    Q_INVOKABLE void handleSelectEmail(int index);
    // The From menu: the linked accounts other than the sender, each {"email", "index"}.
    Q_INVOKABLE QVariantList senderChoices() const;

    // Runs the validators, shows their messages, and tells whether every field passed.
    Q_INVOKABLE bool validate();
    // The Send button and Ctrl+Return: replies when the form is a reply, else sends. Started without
    // waiting; `sent` follows a success.
    Q_INVOKABLE void send();
    // The form goes away: a new message or forward that was not sent is saved as a draft (started
    // without waiting), and the reply and forward flags are cleared. Runs once.
    Q_INVOKABLE void formClosing();

    QCoro::Task<bool> handleSendEmail();
    QCoro::Task<bool> replyEmail();

    // The request's form values: the fields present, "message" (the editor's plain text, trimmed for
    // a draft), "email_provider" = "GMAIL" and "send_from" = the sender.
    QVariantMap requestFields(bool trimMessage) const;

    // What the Bcc text becomes when a space was typed at its end, or the text itself.
    static QString bccAfterTyping(const QString &text);

    // What a draft on close did.
    enum class DraftOutcome {
        NotNeeded,      // nothing to keep
        Saved,          // saved as typed
        SavedWithoutTo, // saved, but the To text was not an address and was left out (the user is told)
        NotSavedBadTo,  // only an invalid To text was there; nothing saved (the user is told)
        Failed,         // the backend or a file failed; the editor and the attachments were kept
    };
    Q_ENUM(DraftOutcome)

    // Saves a new message or forward as a draft, by the draft rules, from values taken when the form
    // went away; the form is gone by then.
    struct DraftInput
    {
        QVariantMap values; // requestFields(true)
        QList<email::PickedFile> files;
        QString editorText; // the plain text as it was, to tell whether the user has written on since
    };
    static QCoro::Task<DraftOutcome> createDraft(DraftInput input, QPointer<email::EmailService> mail,
                                                 QPointer<text_editor::TextEditorController> editor);
    DraftInput draftInput() const;

    static QString draftWithoutToText() { return QStringLiteral("Draft saved without the To address: it is not a valid email address."); }
    static QString draftNotSavedText() { return QStringLiteral("No draft saved: the To address is not a valid email address."); }
    static QString draftFailedText() { return QStringLiteral("Draft could not be saved."); }

    // Number of compose forms in place now.
    static int liveForms();

Q_SIGNALS:
    void fieldsChanged();
    void isSentChanged();
    void errorsChanged();
    void isBusyChanged();
    void bccControllerChanged();
    // The message went out; the form may close.
    void sent();

private:
    QCoro::Task<bool> sendOrReply(bool reply);
    void setIsSent(bool value);
    void setIsBusy(bool value);

    QPointer<email::EmailService> m_mail;
    QPointer<user::UserService> m_users;
    QPointer<text_editor::TextEditorController> m_editor;
    QPointer<widgets::TextController> m_bccController;
    QVariantMap m_fields;
    bool m_isSent = false;
    bool m_isBusy = false;
    bool m_isReplying = false;
    bool m_isForwarding = false;
    bool m_isSetUp = false;
    bool m_isClosed = false;
    QString m_replyToId;
    QString m_initialTo;
    QString m_initialCc;
    QString m_initialBcc;
    QString m_initialSubject;
    QString m_toError;
    QString m_bccError;
    // What the form held when the compose panel was deselected: a click on a message row empties
    // the editor right after that, before the panel's form is gone.
    std::optional<DraftInput> m_atDeselect;
};

} // namespace tovira::pages
