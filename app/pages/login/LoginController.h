#pragma once

#include <QCoroTask>
#include <QJsonValue>
#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QString>

#include <memory>

namespace tovira::live {
class LiveSocket;
}

namespace tovira::pages {

// The login page's state: whether a Google sign-in is under way, and the live-channel connection on
// which the backend announces the finished sign-in. The connection opens when the page has been built
// and closes when the page (and with it this object) goes away.
class LoginController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool isLoggingIn READ isLoggingIn NOTIFY isLoggingInChanged)
    // How long a sign-in may take before the page gives up waiting. Tests shorten it.
    Q_PROPERTY(int timeoutMs READ timeoutMs WRITE setTimeoutMs NOTIFY timeoutMsChanged)
    // Whether the page's connection is open (set while the page is placed).
    Q_PROPERTY(bool socketOpen READ socketOpen NOTIFY socketOpenChanged)
    // The live-channel address; empty means the configured one. Read when the connection opens.
    Q_PROPERTY(QString socketAddress READ socketAddress WRITE setSocketAddress NOTIFY socketAddressChanged)

public:
    static constexpr int DefaultTimeoutMs = 10'000;

    explicit LoginController(QObject *parent = nullptr);
    ~LoginController() override;

    bool isLoggingIn() const { return m_isLoggingIn; }
    int timeoutMs() const { return m_timeoutMs; }
    void setTimeoutMs(int ms);
    bool socketOpen() const { return m_socket != nullptr; }
    QString socketAddress() const { return m_socketAddress; }
    void setSocketAddress(const QString &address);
    live::LiveSocket *socket() const { return m_socket.get(); }

    void classBegin() override {}
    // The page has been placed: open its connection.
    void componentComplete() override { openSocket(); }

    // Opens the connection to the configured live-channel address and listens for "user-ready".
    void openSocket();
    void closeSocket();

    // The Gmail button: the loading view, the consent screen in the browser, and a time-out that is
    // never cancelled (a later attempt is ended by an earlier attempt's time-out).
    Q_INVOKABLE void handleGoogleSignIn();
    Q_INVOKABLE void handleTimeout();
    // "Sign In", the Outlook button and "Sign Up": only Google sign-in exists.
    Q_INVOKABLE void handleUnavailableProvider();

    // "user-ready": with a token the user is stored and decoded and the mailbox opens; without one the
    // attempt ends with a notice. Completes once the steps have run.
    QCoro::Task<> handleUserReady(QJsonValue payload);

    static QString timeoutText() { return QStringLiteral("Login timeout. Try again."); }
    static QString failedText() { return QStringLiteral("Failed to login."); }
    static QString onlyGmailText() { return QStringLiteral("Only GMAIL is available at the moment."); }

Q_SIGNALS:
    void isLoggingInChanged();
    void timeoutMsChanged();
    void socketOpenChanged();
    void socketAddressChanged();

private:
    void setIsLoggingIn(bool value);

    bool m_isLoggingIn = false;
    int m_timeoutMs = DefaultTimeoutMs;
    QString m_socketAddress;
    std::unique_ptr<live::LiveSocket> m_socket;
};

} // namespace tovira::pages
