#pragma once

#include "domain/api/RequestOptions.h"

#include <QString>

namespace tovira::api {

// Puts a session token into a request's options.
class TokenHandlerBase
{
public:
    virtual ~TokenHandlerBase() = default;
    virtual void handleToken(const QString &token, RequestOptions &options) const = 0;
};

} // namespace tovira::api
