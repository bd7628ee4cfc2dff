#pragma once

#include <QCoroTask>
#include <QJsonValue>
#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>

#include <memory>

namespace tovira::live {
class LiveSocket;
}

namespace tovira::pages {

// The mail page's two live connections: the main one for imported mail, renewed credentials and
// errors, and the mail one for new mail. They open when the page is complete and close when it goes
// away. The handlers act on the registered services, never on the page, so an event that arrives
// while another route is shown above the mailbox still reaches the mailbox.
class MailPageConnections : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // False keeps the connections closed (views under test that have no backend).
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)

public:
    explicit MailPageConnections(QObject *parent = nullptr);
    ~MailPageConnections() override;

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool isOpen() const { return m_socket != nullptr; }

    void classBegin() override {}
    void componentComplete() override;

    // Opens both connections at the configured addresses (throws when the configuration was never
    // loaded), or closes them.
    void openConnections();
    void closeConnections();
    live::LiveSocket *socket() const { return m_socket.get(); }
    live::LiveSocket *emailSocket() const { return m_emailSocket.get(); }

    static QString importFailedText() { return QStringLiteral("Your Google email inbox is empty."); }
    static QString genericErrorText() { return QStringLiteral("Something went wrong."); }

    // The event handlers, on the registered services.
    static QCoro::Task<> handleImportedEmails(QJsonValue payload);
    static QCoro::Task<> handleUpdateUserCredentials(QJsonValue payload);
    static QCoro::Task<> handleNewGmailEmails(QJsonValue payload);
    static void handleError(const QJsonValue &payload);

Q_SIGNALS:
    void enabledChanged();
    void openChanged();

private:
    bool m_enabled = true;
    bool m_complete = false;
    std::unique_ptr<live::LiveSocket> m_socket;
    std::unique_ptr<live::LiveSocket> m_emailSocket;
};

} // namespace tovira::pages
