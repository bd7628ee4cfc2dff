#pragma once

#include "Interceptor.h"

namespace tovira::api {

// Logs every failed request and reports it when the backend refuses the session.
class ErrorHandlingInterceptor final : public Interceptor
{
public:
    // Writes "Request error: " and the answer's body ("null" without an answer) to the diagnostic
    // log; the session token never appears there, even when the body echoes it. On an invalid session
    // (status 401, or a JSON object body whose "message" is "Invalid Credentials") it reports the
    // expired session and settles the failure: the call ends without a response. Any other failure
    // goes on to the caller as an absent response.
    QCoro::Task<FailureStep> onError(ApiFailure failure) override;

    static bool meansInvalidSession(const ApiFailure &failure);

    // What follows an expired session (the log-out, the sign-in route, the notice, the window size)
    // is the shell's business: the shell installs it when the application library is loaded. The
    // client only reports, once for every refused request. Returns the handler it replaces.
    using SessionExpiredHandler = void (*)();
    static SessionExpiredHandler setSessionExpiredHandler(SessionExpiredHandler handler);
    static void reportSessionExpired();

    static QString sessionExpiredNotice()
    {
        return QStringLiteral("Your session has expired. Please log in again.");
    }
};

} // namespace tovira::api
