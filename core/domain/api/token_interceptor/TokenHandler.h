#pragma once

#include "TokenHandlerBase.h"

namespace tovira::api {

// Desktop platforms: the token travels as the only cookie, "auth_token".
class TokenHandler final : public TokenHandlerBase
{
public:
    // Sets Cookie to "auth_token=<token>", replacing the whole header and any cookie the jar put there.
    void handleToken(const QString &token, RequestOptions &options) const override;
};

} // namespace tovira::api
