#include "TokenInterceptor.h"

#include "domain/system/DiagnosticLog.h"
#include "domain/system/Platform.h"
#include "domain/user/SessionTokenCheck.h"
#include "domain/user/SessionTokenStore.h"

namespace tovira::api {

QCoro::Task<RequestStep> TokenInterceptor::onRequest(RequestOptions request)
{
    std::optional<QString> token = co_await user::SessionTokenStore::read();
    if (token && !user::isCookieValue(*token)) {
        system::logDiagnostic(
            QStringLiteral("The stored session token holds characters a cookie cannot carry; not sent"));
        token.reset();
    }
    if (!token) {
        ApiFailure failure{.request = std::move(request),
                           .response = std::nullopt,
                           .error = QStringLiteral("User not logged in"),
                           .message = QStringLiteral("Invalid Credentials")};
        co_return RequestStep{RequestStep::Reject{std::move(failure), true}};
    }
    if (system::isDesktopPlatform())
        m_handler.handleToken(*token, request);
    co_return RequestStep{RequestStep::Next{std::move(request)}};
}

QCoro::Task<HttpResponse> TokenInterceptor::onResponse(RequestOptions, HttpResponse response)
{
    const std::optional<QString> token = rotatedToken(response.headers);
    const std::optional<QString> problem = token ? user::sessionTokenProblem(*token) : std::nullopt;
    if (problem) {
        // Storing it would drop every later request and sign the user out at the next start.
        system::logDiagnostic(QStringLiteral("Kept the session token: the new one in the answer is not usable (%1)")
                                  .arg(*problem));
    } else if (token) {
        const bool stored = co_await user::SessionTokenStore::write(*token);
        Q_UNUSED(stored) // an unavailable store has told the user; the answer still goes on
    }
    co_return response;
}

std::optional<QString> TokenInterceptor::rotatedToken(const HttpHeaders &headers)
{
    const QList<QByteArray> values = headers.values("auth_token");
    if (values.isEmpty())
        return std::nullopt;
    // The network layer joins repeated fields of one name with ", "; a token never holds a comma, so
    // the first value is the text before the first one.
    const QByteArray first = values.constFirst().split(',').constFirst().trimmed();
    if (first.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(first);
}

} // namespace tovira::api
