#pragma once

#include "TokenHandler.h"
#include "domain/api/Interceptor.h"

namespace tovira::api {

// Attaches the stored session token to every request, and keeps the new token an answer carries.
class TokenInterceptor final : public Interceptor
{
public:
    // Without a stored token the request is rejected before it is sent ("User not logged in" /
    // "Invalid Credentials"); the following failure steps are skipped, so nobody is signed out and no
    // notice is shown. A stored empty token counts as present.
    QCoro::Task<RequestStep> onRequest(RequestOptions request) override;
    // An "auth_token" response header (any case) replaces the stored token before the caller goes on.
    // Only its first value is kept; an empty value, or one that does not decode as a session token,
    // is ignored (and logged without the token).
    QCoro::Task<HttpResponse> onResponse(RequestOptions request, HttpResponse response) override;

    // The first value of the "auth_token" answer header, or nothing.
    static std::optional<QString> rotatedToken(const HttpHeaders &headers);

private:
    TokenHandler m_handler;
};

} // namespace tovira::api
