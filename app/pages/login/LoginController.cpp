#include "LoginController.h"

#include "layout/ToviraSnackbar.h"
#include "domain/live/LiveSocket.h"
#include "domain/system/BackgroundTasks.h"
#include "domain/system/Config.h"
#include "domain/system/DiagnosticLog.h"
#include "domain/system/DotEnv.h"
#include "domain/system/Platform.h"
#include "domain/system/ServiceRegistry.h"
#include "domain/user/UserService.h"
#include "platform/PlatformRegistry.h"
#include "platform/UrlOpener.h"
#include "routes/RouteService.h"
#include "utils/GenerateGoogleUrl.h"
#include "utils/WindowSize.h"

#include <QJsonObject>
#include <QTimer>

namespace tovira::pages {

LoginController::LoginController(QObject *parent)
    : QObject(parent)
{
}

// The page is going away: its connection goes with it, so no later "user-ready" reaches a page that
// is no longer shown.
LoginController::~LoginController()
{
    closeSocket();
}

void LoginController::setTimeoutMs(int ms)
{
    if (ms == m_timeoutMs || ms < 0)
        return;
    m_timeoutMs = ms;
    Q_EMIT timeoutMsChanged();
}

void LoginController::setSocketAddress(const QString &address)
{
    if (address == m_socketAddress)
        return;
    m_socketAddress = address;
    Q_EMIT socketAddressChanged();
}

void LoginController::setIsLoggingIn(bool value)
{
    if (value == m_isLoggingIn)
        return;
    m_isLoggingIn = value;
    Q_EMIT isLoggingInChanged();
}

void LoginController::openSocket()
{
    if (m_socket)
        return;
    QString address = m_socketAddress;
    if (address.isEmpty()) {
        try {
            address = system::Config::webSocketUrl();
        } catch (const system::NotInitializedError &) {
            system::logDiagnostic(QStringLiteral("Login page: the configuration is not loaded; no live channel."));
            return;
        }
    }
    m_socket = std::make_unique<live::LiveSocket>(address);
    m_socket->on(QStringLiteral("user-ready"), [this](const QJsonValue &payload) {
        system::startInBackground(handleUserReady(payload), "Signing in after the user is ready");
    });
    Q_EMIT socketOpenChanged();
}

void LoginController::closeSocket()
{
    if (!m_socket)
        return;
    m_socket->close();
    m_socket.reset();
    Q_EMIT socketOpenChanged();
}

void LoginController::handleGoogleSignIn()
{
    // 1. The loading view.
    setIsLoggingIn(true);
    // 2. The consent screen, in the browser; the answer is not waited for.
    try {
        if (!platform::PlatformRegistry::urlOpener().open(utils::GenerateGoogleUrl::login()))
            system::logDiagnostic(QStringLiteral("Sign-in: the consent screen could not be opened."));
    } catch (const system::NotInitializedError &) {
        system::logDiagnostic(QStringLiteral("Sign-in: the configuration is not loaded."));
    }
    // 3. Give up waiting after a while. Never cancelled, neither by a finished sign-in nor by another
    // attempt; it only acts while a sign-in is still under way.
    QTimer::singleShot(m_timeoutMs, this, &LoginController::handleTimeout);
}

void LoginController::handleTimeout()
{
    if (!m_isLoggingIn)
        return;
    setIsLoggingIn(false);
    api::ToviraSnackbar::showErrorSnackbar(timeoutText());
}

void LoginController::handleUnavailableProvider()
{
    api::ToviraSnackbar::showErrorSnackbar(onlyGmailText());
}

QCoro::Task<> LoginController::handleUserReady(QJsonValue payload)
{
    const QString token = payload.toObject().value(QLatin1String("token")).toString();
    if (token.isEmpty()) {
        setIsLoggingIn(false);
        api::ToviraSnackbar::showErrorSnackbar(failedText());
        co_return;
    }

    setIsLoggingIn(false);
    auto *users = system::ServiceRegistry::instance().tryFind<user::UserService>();
    if (!users) {
        system::logDiagnostic(QStringLiteral("Sign-in: no user session is registered."));
        api::ToviraSnackbar::showErrorSnackbar(failedText());
        co_return;
    }
    // From here on this page may be gone (the route changes below remove it); only services and
    // process-wide objects are used.
    const bool signedIn = co_await users->updateUser(token);
    if (!signedIn) {
        // A token that cannot be stored or read would open a mailbox without a user; stay here.
        api::ToviraSnackbar::showErrorSnackbar(failedText());
        co_return;
    }
    // The mailbox replaces the whole stack, so Back cannot return to the login page. On the desktop
    // the window grows first: routed at once, the narrow mailbox of the small login window showed
    // for a moment in a corner of the grown window.
    const auto openMailbox = [] { routes::RouteService::instance().resetTo(QStringLiteral("/emails")); };
    if (system::isDesktopPlatform())
        utils::applyAfterSignInWindow(openMailbox);
    else
        openMailbox();
}

} // namespace tovira::pages
