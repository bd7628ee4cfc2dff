#pragma once

#include <QString>

#include <optional>

namespace tovira::user {

// True when every character may stand in a cookie value. Anything else (a separator, a space, a line
// break) in a token could add a second cookie or a header of its own.
bool isCookieValue(const QString &token);

// Why a token cannot become the session token, or nothing when it can. A session token is a JWT whose
// payload decodes into a User and carries a numeric expiry, made only of characters a cookie can
// carry: anything else would be refused by every later request and sign the user out at the next
// start. The reason never quotes the token.
std::optional<QString> sessionTokenProblem(const QString &token);

} // namespace tovira::user
