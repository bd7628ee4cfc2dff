/*
 * Judges a candidate session token in steps, emptiness, then characters, then expiry and a full
 * User decode. The decoded results are dropped; only the exceptions they raise become the reason.
 */
#include "SessionTokenCheck.h"

#include "User.h"
#include "domain/auth/JwtService.h"
#include "domain/email/RecordError.h"

namespace tovira::user {

bool isCookieValue(const QString &token)
{
    for (const QChar c : token) {
        const char16_t u = c.unicode();
        // Leaves visible ASCII minus four characters: a space (0x20) or é (0xe9) fails. An empty
        // text passes, so sessionTokenProblem tests that itself.
        if (u < 0x21 || u > 0x7e || u == '"' || u == ',' || u == ';' || u == '\\')
            return false;
    }
    return true;
}

std::optional<QString> sessionTokenProblem(const QString &token)
{
    if (token.isEmpty())
        return QStringLiteral("it is empty");
    if (!isCookieValue(token))
        return QStringLiteral("it holds characters a cookie cannot carry");
    const auth::JwtService jwt;
    try {
        jwt.expiry(token);
        User::fromJson(jwt.decodePayload(token));
    } catch (const auth::JwtFormatError &error) {
        return error.message();
    } catch (const email::RecordError &error) {
        return error.message();
    }
    return std::nullopt;
}

} // namespace tovira::user
