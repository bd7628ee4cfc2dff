#pragma once

#include "ApiResponse.h"
#include "RequestOptions.h"

#include <QString>

#include <optional>

namespace tovira::api {

// A request that did not succeed: no answer, an answer outside 200 to 299, or a rejection by an
// interceptor. Stays inside the client; callers only see an absent response.
struct ApiFailure
{
    RequestOptions request;
    std::optional<HttpResponse> response; // the answer, when there was one
    QString error;
    QString message;
};

} // namespace tovira::api
