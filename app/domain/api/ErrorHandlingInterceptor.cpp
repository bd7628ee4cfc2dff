#include "ErrorHandlingInterceptor.h"

#include "LogRedaction.h"
#include "domain/system/BackgroundTasks.h"
#include "domain/system/DiagnosticLog.h"
#include "domain/system/NoticeSink.h"
#include "domain/system/Platform.h"
#include "domain/system/ServiceRegistry.h"
#include "domain/user/UserService.h"
#include "routes/RouteService.h"
#include "utils/WindowSize.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tovira::api {

namespace {

QString loginRoute()
{
    return QStringLiteral("/login");
}

// The session token the request carried, if any.
QString sessionToken(const RequestOptions &request)
{
    const std::optional<QByteArray> cookie = request.headers.value("Cookie");
    if (!cookie)
        return {};
    for (const QByteArray &part : cookie->split(';')) {
        const QByteArray pair = part.trimmed();
        // sizeof counts the terminating zero: 12 - 1 = 11 characters are skipped, the length of
        // "auth_token=".
        if (pair.startsWith("auth_token="))
            return QString::fromUtf8(pair.mid(int(sizeof("auth_token=") - 1)));
    }
    return {};
}

} // namespace

// A timeout or lost connection has no response and so never ends the session. The message check
// covers refusals that come with another status, such as 400.
bool ErrorHandlingInterceptor::meansInvalidSession(const ApiFailure &failure)
{
    if (!failure.response)
        return false;
    if (failure.response->statusCode == 401)
        return true;
    const QJsonValue &data = failure.response->data;
    return data.isObject() &&
           data.toObject().value(QStringLiteral("message")) == QStringLiteral("Invalid Credentials");
}

QCoro::Task<FailureStep> ErrorHandlingInterceptor::onError(ApiFailure failure)
{
    const QString body =
        failure.response ? QString::fromUtf8(failure.response->body) : QStringLiteral("null");
    // A backend that echoes the request back, however it encodes it, must not put a credential into
    // the log.
    system::logDiagnostic(QStringLiteral("Request error: ") + redactCredentials(body, sessionToken(failure.request)));

    if (meansInvalidSession(failure)) {
        signOutAfterInvalidSession();
        co_return FailureStep{FailureStep::Settled{}};
    }
    co_return FailureStep{FailureStep::Next{std::move(failure)}};
}

void ErrorHandlingInterceptor::signOutAfterInvalidSession()
{
    if (auto *userService = system::ServiceRegistry::instance().tryFind<user::UserService>())
        system::startInBackground(userService->logOut(), "Signing out after an invalid session"); // not waited for

    // "/login" becomes the only route, so Back cannot return to the mailbox of the lost session.
    auto &routes = routes::RouteService::instance();
    if (routes.currentRoute() != loginRoute())
        routes.resetTo(loginRoute());

    system::notices::error(sessionExpiredNotice());

    if (system::isDesktopPlatform())
        utils::applySessionExpiredWindow();
}

} // namespace tovira::api
