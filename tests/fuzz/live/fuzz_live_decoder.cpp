// libFuzzer target for everything the live channel decodes from a server: Engine.IO frames, the open
// packet, Socket.IO packets and binary placeholders. Besides not crashing, a packet the decoder accepts
// must survive our own encoder unchanged, since the client re-encodes nothing but relies on both agreeing.

#include "domain/live/EnginePacket.h"
#include "domain/live/SocketPacket.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstdlib>

using tovira::live::EngineHandshake;
using tovira::live::EnginePacket;
using tovira::live::SocketPacket;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);

    const auto frame = EnginePacket::decode(text);
    if (frame && frame->type == EnginePacket::Open)
        (void)EngineHandshake::parse(frame->payload);

    const QString socketText = frame && frame->type == EnginePacket::Message ? frame->payload : text;
    const auto packet = SocketPacket::decode(socketText);
    if (!packet)
        return 0;

    const auto again = SocketPacket::decode(packet->encode());
    if (!again || again->type != packet->type || again->nsp != packet->nsp || again->id != packet->id ||
        again->attachments != packet->attachments || again->data != packet->data)
        std::abort();

    if (packet->attachments > 0) {
        // The input's own bytes serve as attachments; some placeholders will point past them.
        QList<QByteArray> attachments;
        for (int i = 0; i < packet->attachments - 1; ++i)
            attachments << bytes.left(i);
        (void)SocketPacket::rebuildBinary(packet->data, attachments);
        attachments << bytes;
        (void)SocketPacket::rebuildBinary(packet->data, attachments);
    }
    return 0;
}
