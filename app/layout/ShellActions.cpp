#include "ShellActions.h"

#include "domain/email/EmailService.h"
#include "domain/system/BackgroundTasks.h"
#include "domain/system/ServiceRegistry.h"
#include "domain/user/UserService.h"

#include "domain/system/DiagnosticLog.h"
#include "domain/system/Platform.h"
#include "pages/email/details/MessageUndo.h"
#include "platform/PlatformRegistry.h"
#include "platform/Tray.h"
#include "routes/RouteService.h"
#include "utils/WindowSize.h"

namespace tovira::layout {

std::function<QCoro::Task<>()> &ShellActions::sessionLogOut()
{
    // The registered user session forgets the stored token, the user and the selected account.
    static std::function<QCoro::Task<>()> logOut = []() -> QCoro::Task<> {
        if (auto *users = system::ServiceRegistry::instance().tryFind<user::UserService>())
            co_await users->logOut();
        else
            system::logDiagnostic(QStringLiteral("Log-out: no user session is registered."));
    };
    return logOut;
}

std::function<void()> &ShellActions::composeSelection()
{
    static std::function<void()> select = [] {
        if (auto *mail = system::ServiceRegistry::instance().tryFind<email::EmailService>())
            mail->setIsComposeSelected(true);
        Q_EMIT instance().composeRequested();
    };
    return select;
}

void ShellActions::logUserOut()
{
    system::startInBackground(logUserOutSteps(), "Signing out");
}

QCoro::Task<> ShellActions::logUserOutSteps()
{
    // 0. A trash, move or deletion still waiting for its "Undo" goes out while the session lasts.
    co_await pages::MessageUndo::instance().commitAndWait();
    // 1. The session forgets its token and user.
    co_await sessionLogOut()();
    // 2. The sign-in screen, with nothing to go back to.
    routes::RouteService::instance().resetTo(QStringLiteral("/login"));
    // 3. The small login window, not resizable until the next sign-in; not waited for.
    if (system::isDesktopPlatform())
        utils::applyAfterLogOutWindow();
    Q_EMIT loggedOut();
}

bool ShellActions::isDesktopPlatform() const
{
    return system::isDesktopPlatform();
}

bool ShellActions::trayAvailable() const
{
    return platform::PlatformRegistry::hasTray() && platform::PlatformRegistry::tray().isAvailable();
}

void ShellActions::closeWindow()
{
    auto &window = utils::WindowManager::instance();
    if (!system::isDesktopPlatform())
        window.close();
    else if (trayAvailable())
        window.hide();
    else {
        system::logDiagnostic(QStringLiteral("No tray icon on this desktop: the window is minimised instead "
                                             "of hidden, so it can be reached again."));
        window.minimize();
    }
}

void ShellActions::quit()
{
    platform::PlatformRegistry::windowControl().close();
}

void ShellActions::selectCompose()
{
    if (composeSelection())
        composeSelection()();
}

} // namespace tovira::layout
