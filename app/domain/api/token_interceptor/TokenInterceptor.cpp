#include "TokenInterceptor.h"

#include "domain/system/DiagnosticLog.h"
#include "domain/system/Platform.h"
#include "domain/user/SessionTokenStore.h"

namespace tovira::api {

namespace {

// The characters a cookie value may hold. Anything else (a separator, a space, a line break) in a
// stored token could add a second cookie or a header of its own, so such a token is not sent.
bool isCookieValue(const QString &token)
{
    for (const QChar c : token) {
        const char16_t u = c.unicode();
        if (u < 0x21 || u > 0x7e || u == '"' || u == ',' || u == ';' || u == '\\')
            return false;
    }
    return true;
}

} // namespace

QCoro::Task<RequestStep> TokenInterceptor::onRequest(RequestOptions request)
{
    std::optional<QString> token = co_await user::SessionTokenStore::read();
    if (token && !isCookieValue(*token)) {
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
    if (token) {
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
