/*
 * Copies cookies between a shared jar and the HTTP headers: stored ones go into a request before
 * it is sent, and those set by an answer go back into the jar, whether the call succeeded or not.
 * The jar is not owned and must outlive this object.
 */
#include "CookieInterceptor.h"

#include <QNetworkCookie>

namespace tovira::api {

QCoro::Task<RequestStep> CookieInterceptor::onRequest(RequestOptions request)
{
    const QList<QNetworkCookie> cookies = m_jar->cookiesForUrl(request.url);
    if (!cookies.isEmpty()) {
        QList<QByteArray> pairs;
        for (const QNetworkCookie &cookie : cookies)
            pairs.append(cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
        // Replaces any Cookie header already present with one field such as "a=1; b=2". With no
        // matching cookies the header is left untouched.
        request.headers.set("Cookie", pairs.join("; "));
    }
    co_return RequestStep{RequestStep::Next{std::move(request)}};
}

QCoro::Task<HttpResponse> CookieInterceptor::onResponse(RequestOptions request, HttpResponse response)
{
    storeCookies(request.url, response.headers);
    co_return response;
}

QCoro::Task<FailureStep> CookieInterceptor::onError(ApiFailure failure)
{
    // An answer with an error status can set cookies too; without an answer there are no headers
    // to read.
    if (failure.response)
        storeCookies(failure.request.url, failure.response->headers);
    co_return FailureStep{FailureStep::Next{std::move(failure)}};
}

void CookieInterceptor::storeCookies(const QUrl &url, const HttpHeaders &headers)
{
    QList<QNetworkCookie> cookies;
    // The network layer joins repeated Set-Cookie fields with line breaks; parseCookies splits them.
    for (const QByteArray &value : headers.values("Set-Cookie"))
        cookies.append(QNetworkCookie::parseCookies(value));
    if (!cookies.isEmpty())
        m_jar->setCookiesFromUrl(cookies, url);
}

} // namespace tovira::api
