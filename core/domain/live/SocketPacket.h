#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace tovira::live {

// A Socket.IO v5 packet, the payload of an Engine.IO message:
// <type>[<attachments>-][<namespace>,][<ack id>][<JSON data>]
struct SocketPacket
{
    enum Type {
        Connect = 0,
        Disconnect = 1,
        Event = 2,
        Ack = 3,
        ConnectError = 4,
        BinaryEvent = 5,
        BinaryAck = 6
    };

    // The server refuses more than this many binary attachments per packet; so do we, so that a hostile
    // header cannot make us wait for (and buffer) an unbounded number of frames.
    static constexpr int MaxAttachments = 10;

    Type type = Event;
    QString nsp = QStringLiteral("/");
    std::optional<qint64> id;
    // Undefined when the packet carries no data.
    QJsonValue data = QJsonValue(QJsonValue::Undefined);
    int attachments = 0;

    QString encode() const;

    // Nullopt (with the reason in *error) for anything the official parser would reject.
    static std::optional<SocketPacket> decode(QStringView text, QString *error = nullptr);

    // Event names the client keeps for itself; the server may not send them as events.
    static bool isReservedEvent(QStringView name);

    // Replaces every {"_placeholder":true,"num":N} with attachment N as base64 text (JSON has no bytes).
    // Nullopt when a placeholder names an attachment that is not there.
    static std::optional<QJsonValue>
    rebuildBinary(const QJsonValue &data, const QList<QByteArray> &attachments, QString *error = nullptr);
};

} // namespace tovira::live
