#include "EnginePacket.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace tovira::live {

namespace {

void setError(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
}

// The timers built from these values must stay well inside a 32-bit millisecond count once added.
constexpr double MaxIntervalMs = 24.0 * 3600 * 1000;

std::optional<int> readInterval(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double ms = value.toDouble();
    if (!(ms > 0 && ms <= MaxIntervalMs) || ms != double(qint64(ms)))
        return std::nullopt;
    return int(ms);
}

} // namespace

std::optional<EnginePacket> EnginePacket::decode(QStringView text, QString *error)
{
    if (text.isEmpty()) {
        setError(error, QStringLiteral("empty frame"));
        return std::nullopt;
    }
    const QChar typeChar = text.at(0);
    if (typeChar < QLatin1Char('0') || typeChar > QLatin1Char('6')) {
        setError(error, QStringLiteral("unknown Engine.IO packet type"));
        return std::nullopt;
    }
    return EnginePacket{Type(typeChar.unicode() - '0'), text.mid(1).toString()};
}

std::optional<EngineHandshake> EngineHandshake::parse(QStringView json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        setError(error, QStringLiteral("open packet is not a JSON object"));
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    EngineHandshake handshake;
    handshake.sid = object.value(QLatin1String("sid")).toString();
    if (handshake.sid.isEmpty()) {
        setError(error, QStringLiteral("open packet has no sid"));
        return std::nullopt;
    }
    const auto interval = readInterval(object, QLatin1String("pingInterval"));
    const auto timeout = readInterval(object, QLatin1String("pingTimeout"));
    if (!interval || !timeout) {
        setError(error, QStringLiteral("open packet has no valid pingInterval/pingTimeout"));
        return std::nullopt;
    }
    handshake.pingInterval = *interval;
    handshake.pingTimeout = *timeout;
    const QJsonValue maxPayload = object.value(QLatin1String("maxPayload"));
    if (maxPayload.isDouble() && maxPayload.toDouble() >= 1)
        handshake.maxPayload = qint64(qMin(maxPayload.toDouble(), 9.0e15));
    else if (!maxPayload.isUndefined()) {
        setError(error, QStringLiteral("open packet has an invalid maxPayload"));
        return std::nullopt;
    }
    return handshake;
}

} // namespace tovira::live
