#include "TokenHandler.h"

namespace tovira::api {

void TokenHandler::handleToken(const QString &token, RequestOptions &options) const
{
    options.headers.set("Cookie", "auth_token=" + token.toUtf8());
}

} // namespace tovira::api
