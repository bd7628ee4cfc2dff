#pragma once

#include "Interceptor.h"

namespace tovira::api {

// Logs every failed request and signs the user out when the backend refuses the session.
class ErrorHandlingInterceptor final : public Interceptor
{
public:
    // Writes "Request error: " and the answer's body ("null" without an answer) to the diagnostic
    // log; the session token never appears there, even when the body echoes it. On an invalid session
    // (status 401, or a JSON object body whose "message" is "Invalid Credentials") it runs the
    // sign-out sequence and settles the failure: the call ends without a response. Any other failure
    // goes on to the caller as an absent response.
    QCoro::Task<FailureStep> onError(ApiFailure failure) override;

    static bool meansInvalidSession(const ApiFailure &failure);
    // Log-out (not waited for), "/login" as the only route unless it already shows, the notice, and
    // on desktop the 400 × 600 resizable window.
    static void signOutAfterInvalidSession();

    static QString sessionExpiredNotice()
    {
        return QStringLiteral("Your session has expired. Please log in again.");
    }
};

} // namespace tovira::api
