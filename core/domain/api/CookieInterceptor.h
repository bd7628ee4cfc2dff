#pragma once

#include "Interceptor.h"

#include <QNetworkCookieJar>

namespace tovira::api {

// Keeps the cookies that answers set in an in-memory jar (empty at every start, never written to disk)
// and adds the stored cookies for a request's address to its Cookie header.
class CookieInterceptor final : public Interceptor
{
public:
    explicit CookieInterceptor(QNetworkCookieJar *jar) : m_jar(jar) {}

    QCoro::Task<RequestStep> onRequest(RequestOptions request) override;
    QCoro::Task<HttpResponse> onResponse(RequestOptions request, HttpResponse response) override;
    QCoro::Task<FailureStep> onError(ApiFailure failure) override;

private:
    void storeCookies(const QUrl &url, const HttpHeaders &headers);
    QNetworkCookieJar *m_jar;
};

} // namespace tovira::api
