#include "JwtService.h"

#include "domain/email/JsonFields.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>

namespace tovira::auth {

namespace {

// Either Base64 alphabet, with or without its "=" padding, becomes the standard padded form.
// A remainder of one character can never come from whole bytes and is refused.
bool normaliseBase64(QByteArray &text)
{
    for (char &c : text) {
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
    }
    while (text.endsWith('='))
        text.chop(1);
    switch (text.size() % 4) {
    case 1:
        return false;
    case 2:
        text.append("==");
        break;
    case 3:
        text.append('=');
        break;
    default:
        break;
    }
    return true;
}

} // namespace

QString JwtService::decode(const QString &token) const
{
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3)
        throw JwtFormatError(QStringLiteral("Invalid token"));
    // Non-ASCII characters are never Base64; toLatin1 would fold them into '?', so refuse them first.
    const QString &payloadPart = parts[1];
    for (const QChar c : payloadPart) {
        if (c.unicode() > 0x7f)
            throw JwtFormatError(QStringLiteral("The token payload is not valid Base64"));
    }
    QByteArray encoded = payloadPart.toLatin1();
    QByteArray bytes;
    if (!normaliseBase64(encoded) || !email::json::decodeBase64Strict(encoded, bytes))
        throw JwtFormatError(QStringLiteral("The token payload is not valid Base64"));
    QString text;
    if (!email::json::decodeUtf8Strict(bytes, text))
        throw JwtFormatError(QStringLiteral("The token payload is not valid UTF-8"));
    return text;
}

QJsonObject JwtService::decodePayload(const QString &token) const
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(decode(token).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw JwtFormatError(QStringLiteral("The token payload is not a JSON object"));
    return document.object();
}

QDateTime JwtService::expiry(const QString &token) const
{
    const QJsonValue exp = decodePayload(token).value(QStringLiteral("exp"));
    if (!exp.isDouble())
        throw JwtFormatError(QStringLiteral("The token has no expiry (\"exp\")"));
    const double seconds = std::floor(exp.toDouble());
    // Beyond ±2^53 seconds a double no longer holds whole seconds; no real token gets there.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 9007199254740992.0)
        throw JwtFormatError(QStringLiteral("The token's expiry is out of range"));
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds), Qt::UTC);
    if (!moment.isValid())
        throw JwtFormatError(QStringLiteral("The token's expiry is out of range"));
    return moment;
}

bool JwtService::isExpired(const QString &token, const QDateTime &now) const
{
    return now > expiry(token);
}

bool JwtService::isUsable(const QString &token, const QDateTime &now) const
{
    if (token.isEmpty())
        return false;
    try {
        return !isExpired(token, now);
    } catch (const JwtFormatError &) {
        return false;
    }
}

} // namespace tovira::auth
