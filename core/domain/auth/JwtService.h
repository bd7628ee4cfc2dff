#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <stdexcept>

namespace tovira::auth {

// A session token that cannot be read: not three parts, a payload that is not Base64 of UTF-8 JSON,
// or an expiry claim that is missing or not a number.
class JwtFormatError : public std::runtime_error
{
public:
    explicit JwtFormatError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// Reads the payload of a session token. The signature is never checked here: the backend is the judge
// of a token's validity, the application only needs to know who the user is and when the session ends.
class JwtService
{
public:
    virtual ~JwtService() = default;

    // The payload as text. Throws JwtFormatError("Invalid token") unless the token has exactly three
    // dot-separated parts; throws JwtFormatError when the payload is not Base64 (either alphabet,
    // padding optional) of UTF-8.
    QString decode(const QString &token) const;

    // The payload parsed as a JSON object; throws JwtFormatError when it is not one.
    QJsonObject decodePayload(const QString &token) const;

    // The moment named by "exp" (whole seconds since the epoch, UTC). Throws JwtFormatError when the
    // token does not decode or "exp" is absent or not a number.
    QDateTime expiry(const QString &token) const;

    // Expired when `now` is after the expiry; a token expiring exactly now is still valid.
    // Throws as `expiry` does.
    bool isExpired(const QString &token, const QDateTime &now = QDateTime::currentDateTimeUtc()) const;

    // For callers that need a yes-or-no answer: a token that cannot be read counts as expired.
    bool isUsable(const QString &token, const QDateTime &now = QDateTime::currentDateTimeUtc()) const;
};

} // namespace tovira::auth
