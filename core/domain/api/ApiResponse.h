#pragma once

#include "HttpHeaders.h"

#include <QByteArray>
#include <QJsonValue>

#include <optional>

namespace tovira::api {

// A backend answer as the callers see it.
struct HttpResponse
{
    int statusCode = 0;
    HttpHeaders headers;
    // The body decoded from JSON when the answer declares a JSON content type (an empty body is null),
    // else the body as text.
    QJsonValue data;
    QByteArray body; // the raw body
};

// The result of one backend call: the response when the backend answered with a status from 200 to
// 299, nothing when the call failed in any way. Callers learn of a failure only by the absence.
struct ApiResponse
{
    std::optional<HttpResponse> response;

    bool ok() const { return response.has_value(); }
};

} // namespace tovira::api
