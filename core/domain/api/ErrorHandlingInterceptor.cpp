/*
 * Logs each failure that reaches it, with credentials redacted, then decides whether the session
 * is over. If so, it calls the installed handler and settles the failure; otherwise the failure
 * moves on. The handler is shared by all instances.
 */
#include "ErrorHandlingInterceptor.h"

#include "LogRedaction.h"
#include "domain/system/DiagnosticLog.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>

namespace tovira::api {

namespace {

// Null until a handler is installed. Being atomic, it can be replaced while another thread
// reports.
std::atomic<ErrorHandlingInterceptor::SessionExpiredHandler> s_sessionExpired{nullptr};

// The session token the request carried, if any.
QString sessionToken(const RequestOptions &request)
{
    const std::optional<QByteArray> cookie = request.headers.value("Cookie");
    if (!cookie)
        return {};
    for (const QByteArray &part : cookie->split(';')) {
        const QByteArray pair = part.trimmed();
        // From "a=1; auth_token=xyz" this takes "xyz". sizeof counts the terminating zero, hence
        // the minus one.
        if (pair.startsWith("auth_token="))
            return QString::fromUtf8(pair.mid(int(sizeof("auth_token=") - 1)));
    }
    return {};
}

} // namespace

bool ErrorHandlingInterceptor::meansInvalidSession(const ApiFailure &failure)
{
    // A failure without an answer, such as a lost connection, says nothing about the session and
    // must not sign the user out.
    if (!failure.response)
        return false;
    if (failure.response->statusCode == 401)
        return true;
    const QJsonValue &data = failure.response->data;
    // The message is compared exactly, including case, and counts with any failed status, for
    // example 400.
    return data.isObject() &&
           data.toObject().value(QStringLiteral("message")) == QStringLiteral("Invalid Credentials");
}

QCoro::Task<FailureStep> ErrorHandlingInterceptor::onError(ApiFailure failure)
{
    // Logging comes before the session test, so a settled failure is recorded as well.
    const QString body =
        failure.response ? QString::fromUtf8(failure.response->body) : QStringLiteral("null");
    // A backend that echoes the request back, however it encodes it, must not put a credential into
    // the log.
    system::logDiagnostic(QStringLiteral("Request error: ") + redactCredentials(body, sessionToken(failure.request)));

    if (meansInvalidSession(failure)) {
        reportSessionExpired();
        co_return FailureStep{FailureStep::Settled{}};
    }
    co_return FailureStep{FailureStep::Next{std::move(failure)}};
}

ErrorHandlingInterceptor::SessionExpiredHandler
ErrorHandlingInterceptor::setSessionExpiredHandler(SessionExpiredHandler handler)
{
    return s_sessionExpired.exchange(handler);
}

void ErrorHandlingInterceptor::reportSessionExpired()
{
    // Loaded once into a local, so the pointer that is tested is also the one called, even if it
    // is exchanged in between.
    if (const SessionExpiredHandler handler = s_sessionExpired.load())
        handler();
    else
        qWarning("The backend refused the session and nothing is installed to sign out.");
}

} // namespace tovira::api
