#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace tovira::live {

// An Engine.IO v4 packet as it travels in a WebSocket text frame: one type digit, then the payload.
// Binary frames carry the raw bytes of a message packet and never go through this type.
struct EnginePacket
{
    enum Type { Open = 0, Close = 1, Ping = 2, Pong = 3, Message = 4, Upgrade = 5, Noop = 6 };

    Type type = Message;
    QString payload;

    QString encode() const { return QString::number(int(type)) + payload; }
    static std::optional<EnginePacket> decode(QStringView text, QString *error = nullptr);
};

// What the server announces in its open packet.
struct EngineHandshake
{
    QString sid;
    int pingInterval = 0; // ms
    int pingTimeout = 0;  // ms
    // Largest frame the server accepts, in bytes; 0 when the server sets no limit.
    qint64 maxPayload = 0;

    static std::optional<EngineHandshake> parse(QStringView json, QString *error = nullptr);
};

} // namespace tovira::live
