#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QVariantMap>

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

// The quick reply under an open message: sends the shared editor's text, with the files picked for
// it, as a reply to that message without opening the compose form. When the reply went out the
// editor and the picked files are emptied; when it did not (the backend refused it, or a file could
// not be read) both stay, so nothing the user wrote is lost. An empty editor with no files sends
// nothing and says so.
class QuickReply : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // A reply is on its way.
    Q_PROPERTY(bool isSending READ isSending NOTIFY isSendingChanged)

public:
    // For views: the services come from the registry.
    explicit QuickReply(QObject *parent = nullptr);
    // For tests: the services given.
    QuickReply(email::EmailService *mail, user::UserService *users, text_editor::TextEditorController *editor,
               QObject *parent = nullptr);
    ~QuickReply() override;

    bool isSending() const { return m_isSending; }

    // The Quick Reply button and Ctrl+Return: started without waiting; ignored while a reply is on
    // its way. `replied` follows a success.
    Q_INVOKABLE void send();
    // Tells whether the reply went out.
    QCoro::Task<bool> sendReply();

    // The request's form values for the open message: "to" its sender, "subject" "Re: " and its
    // subject, "message" the editor's plain text as it is, "email_provider" "GMAIL", "send_from" the
    // selected account.
    QVariantMap requestFields() const;

    static QString nothingToSendText() { return QStringLiteral("Nothing to send: write a reply or attach a file."); }

Q_SIGNALS:
    void isSendingChanged();
    void replied();

private:
    void setIsSending(bool value);

    QPointer<email::EmailService> m_mail;
    QPointer<user::UserService> m_users;
    QPointer<text_editor::TextEditorController> m_editor;
    bool m_isSending = false;
};

} // namespace tovira::pages
