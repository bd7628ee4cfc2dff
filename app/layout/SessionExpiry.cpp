// What the shell does when the backend refuses the session. The HTTP client only reports it; the
// shell signs out, shows the sign-in screen, tells the user and gives the window its login size.

#include "domain/api/ErrorHandlingInterceptor.h"
#include "domain/system/BackgroundTasks.h"
#include "domain/system/NoticeSink.h"
#include "domain/system/Platform.h"
#include "domain/system/ServiceRegistry.h"
#include "domain/user/UserService.h"
#include "routes/RouteService.h"
#include "utils/WindowSize.h"

namespace tovira::layout {

namespace {

QString loginRoute()
{
    return QStringLiteral("/login");
}

// Log-out (not waited for), "/login" as the only route unless it already shows, the notice, and on
// desktop the 400 × 600 resizable window.
void signOutAfterExpiredSession()
{
    if (auto *userService = system::ServiceRegistry::instance().tryFind<user::UserService>())
        system::startInBackground(userService->logOut(), "Signing out after an invalid session"); // not waited for

    // "/login" becomes the only route, so Back cannot return to the mailbox of the lost session.
    auto &routes = routes::RouteService::instance();
    if (routes.currentRoute() != loginRoute())
        routes.resetTo(loginRoute());

    system::notices::error(api::ErrorHandlingInterceptor::sessionExpiredNotice());

    if (system::isDesktopPlatform())
        utils::applySessionExpiredWindow();
}

void installSessionExpiry()
{
    api::ErrorHandlingInterceptor::setSessionExpiredHandler(&signOutAfterExpiredSession);
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(installSessionExpiry)

} // namespace tovira::layout
