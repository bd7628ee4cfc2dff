/*
 * Converts Socket.IO packets to and from their text form. encode() writes and decode() reads the
 * same sequence: type digit, attachment count, namespace, ack id, JSON payload. A binary packet
 * takes two steps: decode() yields the attachment count, and once the attachments are there
 * rebuildBinary() puts them into the payload as base64 strings. Failures return nullopt, with a
 * reason if the caller passed an error pointer.
 */
#include "SocketPacket.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace tovira::live {

namespace {

bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

bool isDigit(QChar c)
{
    // ASCII digits only; QChar::isDigit() would also accept digits of other scripts.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// QJsonDocument only takes objects and arrays at the top; a one-element array takes any value.
std::optional<QJsonValue> parseJsonValue(QStringView text)
{
    QByteArray wrapped;
    wrapped.reserve(text.size() + 2);
    wrapped.append('[').append(text.toUtf8()).append(']');
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &parseError);
    // The size test rejects text that is valid only because of the added brackets: "1,2" would
    // parse as two elements and blank text as none.
    if (parseError.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return std::nullopt;
    return document.array().at(0);
}

QString encodeJsonValue(const QJsonValue &value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Strips the brackets again: the string hi is written as ["hi"], six bytes, and the middle
    // four are kept.
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

bool isPayloadValid(SocketPacket::Type type, const QJsonValue &payload)
{
    switch (type) {
    case SocketPacket::Connect:
        return payload.isObject();
    case SocketPacket::Disconnect:
        return false; // a DISCONNECT never carries data
    case SocketPacket::ConnectError:
        return payload.isString() || payload.isObject();
    case SocketPacket::Event:
    case SocketPacket::BinaryEvent: {
        if (!payload.isArray())
            return false;
        // For an empty array at(0) is Undefined, which is neither number nor string, so [] is
        // rejected.
        const QJsonValue name = payload.toArray().at(0);
        return name.isDouble() || (name.isString() && !SocketPacket::isReservedEvent(name.toString()));
    }
    case SocketPacket::Ack:
    case SocketPacket::BinaryAck:
        return payload.isArray();
    }
    return false;
}

} // namespace

// An Event for "/email" with id 7 and data ["ping"] becomes 2/email,7["ping"].
QString SocketPacket::encode() const
{
    QString text = QString::number(int(type));
    if (type == BinaryEvent || type == BinaryAck)
        text += QString::number(attachments) + QLatin1Char('-');
    // The root namespace is left out; any other needs the comma to separate it from the id or
    // payload.
    if (!nsp.isEmpty() && nsp != QLatin1String("/"))
        text += nsp + QLatin1Char(',');
    if (id)
        text += QString::number(*id);
    // Undefined means no payload, whereas a JSON null is written out as null.
    if (!data.isUndefined())
        text += encodeJsonValue(data);
    return text;
}

std::optional<SocketPacket> SocketPacket::decode(QStringView text, QString *error)
{
    if (text.isEmpty()) {
        fail(error, QStringLiteral("empty packet"));
        return std::nullopt;
    }
    SocketPacket packet;
    const QChar typeChar = text.at(0);
    // This range check is what makes the cast to Type below valid.
    if (typeChar < QLatin1Char('0') || typeChar > QLatin1Char('6')) {
        fail(error, QStringLiteral("unknown packet type"));
        return std::nullopt;
    }
    packet.type = Type(typeChar.unicode() - '0');
    qsizetype i = 1;
    const qsizetype size = text.size();

    if (packet.type == BinaryEvent || packet.type == BinaryAck) {
        const qsizetype start = i;
        // Stopping after three digits keeps toInt() from overflowing. For "1234-" the scan halts
        // at the 4, which is not a dash, and the packet is rejected.
        while (i < size && isDigit(text.at(i)) && i - start < 3)
            ++i;
        if (i == start || i >= size || text.at(i) != QLatin1Char('-')) {
            fail(error, QStringLiteral("illegal attachments"));
            return std::nullopt;
        }
        packet.attachments = text.mid(start, i - start).toInt();
        if (packet.attachments < 1 || packet.attachments > MaxAttachments) {
            fail(error, QStringLiteral("illegal attachment count %1").arg(packet.attachments));
            return std::nullopt;
        }
        ++i; // past '-'
    }

    // The namespace runs to the comma or the end of the text, so "0/email" is complete without
    // one. If there is no slash, packet.nsp keeps its default.
    if (i < size && text.at(i) == QLatin1Char('/')) {
        const qsizetype start = i;
        while (i < size && text.at(i) != QLatin1Char(','))
            ++i;
        packet.nsp = text.mid(start, i - start).toString();
        if (i < size)
            ++i; // past ','
    }

    // Digits at this position are read as the ack id, before any payload is looked for.
    if (i < size && isDigit(text.at(i))) {
        const qsizetype start = i;
        while (i < size && isDigit(text.at(i)))
            ++i;
        // Beyond 15 digits the id would not survive the server's double arithmetic either.
        if (i - start > 15) {
            fail(error, QStringLiteral("ack id out of range"));
            return std::nullopt;
        }
        packet.id = text.mid(start, i - start).toLongLong();
    }

    if (i < size) {
        const std::optional<QJsonValue> payload = parseJsonValue(text.mid(i));
        if (!payload) {
            fail(error, QStringLiteral("payload is not JSON"));
            return std::nullopt;
        }
        if (!isPayloadValid(packet.type, *payload)) {
            fail(error, QStringLiteral("invalid payload for packet type %1").arg(int(packet.type)));
            return std::nullopt;
        }
        packet.data = *payload;
    }
    return packet;
}

bool SocketPacket::isReservedEvent(QStringView name)
{
    static const char *const reserved[] = {"connect",       "connect_error", "disconnect",
                                           "disconnecting", "newListener",   "removeListener"};
    for (const char *candidate : reserved) {
        if (name == QLatin1String(candidate))
            return true;
    }
    return false;
}

namespace {

// Returns a copy of the value with each placeholder replaced, leaving the input untouched. A
// failure at any depth abandons the whole result.
std::optional<QJsonValue> rebuild(const QJsonValue &value, const QList<QByteArray> &attachments,
                                  QString *error, int depth)
{
    // The JSON parser already bounds nesting, but the walk must not trust that.
    if (depth > 512) {
        fail(error, QStringLiteral("payload nested too deeply"));
        return std::nullopt;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            auto rebuilt = rebuild(array.at(i), attachments, error, depth + 1);
            if (!rebuilt)
                return std::nullopt;
            array[i] = *rebuilt;
        }
        return QJsonValue(array);
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        if (object.value(QLatin1String("_placeholder")) == QJsonValue(true)) {
            const QJsonValue num = object.value(QLatin1String("num"));
            // A missing or non-numeric num gives -1.
            const double index = num.toDouble(-1);
            // With two attachments, 0 and 1 pass and 2 fails. 1.5 fails the last test because it
            // truncates to 1. The range tests come first so that the cast is made only on a value
            // that fits.
            if (!num.isDouble() || index < 0 || index >= attachments.size() ||
                index != double(qsizetype(index))) {
                fail(error, QStringLiteral("placeholder names a missing attachment"));
                return std::nullopt;
            }
            return QJsonValue(QString::fromLatin1(attachments.at(qsizetype(index)).toBase64()));
        }
        // Assigning through the iterator changes values but no keys, so the iteration stays valid.
        for (auto it = object.begin(); it != object.end(); ++it) {
            auto rebuilt = rebuild(it.value(), attachments, error, depth + 1);
            if (!rebuilt)
                return std::nullopt;
            it.value() = *rebuilt;
        }
        return QJsonValue(object);
    }
    return value;
}

} // namespace

// Several placeholders may name the same attachment, and one that no placeholder names is ignored
// without an error.
std::optional<QJsonValue> SocketPacket::rebuildBinary(const QJsonValue &data,
                                                      const QList<QByteArray> &attachments, QString *error)
{
    return rebuild(data, attachments, error, 0);
}

} // namespace tovira::live
