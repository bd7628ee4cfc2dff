#include "BinaryReader.h"

#include "BoxError.h"
#include "TypeRegistry.h"

#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace tovira::store {

namespace {

// Room made ahead for a list's declared count. A count is only a claim: the bytes left can back it
// (each element takes at least a byte), yet a list's elements take many times their bytes in memory,
// and nested lists may each claim the same bytes again. So the room made ahead is capped, and a list
// longer than that grows as its elements are actually read: memory follows the bytes, not the claims.
constexpr quint32 MaxReservedElements = 1024;

template<typename Container>
void reserveFor(Container &container, quint32 count)
{
    container.reserve(std::min(count, MaxReservedElements));
}

bool isAscii(const char *data, qsizetype length)
{
    qsizetype at = 0;
    for (; at + 8 <= length; at += 8) {
        quint64 word;
        std::memcpy(&word, data + at, 8);
        if (word & 0x8080808080808080ULL)
            return false;
    }
    for (; at < length; ++at)
        if (uchar(data[at]) & 0x80)
            return false;
    return true;
}

} // namespace

void BinaryReader::notEnoughBytes()
{
    throw BoxError(QStringLiteral("Not enough bytes available."));
}

void BinaryReader::nestedTooDeep()
{
    throw BoxError(QStringLiteral("Values are nested more than %1 levels deep.").arg(MaxNesting));
}

BinaryReader::NestingGuard::NestingGuard(BinaryReader &reader) : m_reader(reader)
{
    if (++m_reader.m_depth > MaxNesting) {
        --m_reader.m_depth;
        nestedTooDeep();
    }
}

quint8 BinaryReader::readByte()
{
    require(1);
    return quint8(m_data[m_position++]);
}

quint32 BinaryReader::readUint32()
{
    require(4);
    const quint32 value = qFromLittleEndian<quint32>(m_data.data() + m_position);
    m_position += 4;
    return value;
}

double BinaryReader::readDouble()
{
    require(8);
    const double value = qFromLittleEndian<double>(m_data.data() + m_position);
    m_position += 8;
    return value;
}

qint64 BinaryReader::readInt()
{
    const double value = readDouble();
    if (std::isnan(value) || std::isinf(value))
        throw BoxError(QStringLiteral("An integer value is not a finite number."));
    // Truncate toward zero; values beyond the 64-bit range saturate.
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (value >= limit)
        return std::numeric_limits<qint64>::max();
    if (value < -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(value));
}

QString BinaryReader::readUtf8(qsizetype length)
{
    require(length);
    if (length == 0)
        return QString();
    const QByteArrayView bytes = m_data.sliced(m_position, length);
    m_position += length;
    // Strict UTF-8; a leading byte order mark is kept as a character, as it was written.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw BoxError(QStringLiteral("A text is not valid UTF-8."));
    return text;
}

QByteArrayView BinaryReader::readUtf8Bytes(qsizetype length)
{
    require(length);
    const char *bytes = m_data.data() + m_position;
    m_position += length;
    if (isAscii(bytes, length))
        return QByteArrayView(bytes, length);
    // The same decoder as readUtf8, into a buffer that is used again, so that a text it refuses is
    // refused here too and nothing is allocated per text.
    thread_local std::vector<QChar> scratch;
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    const std::size_t needed = std::size_t(decoder.requiredSpace(length));
    if (scratch.size() < needed)
        scratch.resize(needed);
    decoder.appendToBuffer(scratch.data(), QByteArrayView(bytes, length));
    if (decoder.hasError())
        throw BoxError(QStringLiteral("A text is not valid UTF-8."));
    // A very long text leaves no very large buffer behind.
    if (scratch.size() > (std::size_t(1) << 20))
        std::vector<QChar>().swap(scratch);
    return QByteArrayView(bytes, length);
}

quint32 BinaryReader::readCount(qsizetype minimumSize)
{
    const quint32 count = readUint32();
    if (qint64(count) * minimumSize > available())
        notEnoughBytes();
    return count;
}

BoxKey BinaryReader::readKey()
{
    const quint8 keyType = readByte();
    if (keyType == 0)
        return BoxKey::integer(readUint32());
    if (keyType == 1) {
        const quint8 length = readByte();
        return BoxKey(readUtf8(length));
    }
    throw BoxError(QStringLiteral("Unsupported key type. Frame might be corrupted."));
}

BoxValue BinaryReader::readValue()
{
    return readValueOfType(readByte());
}

BoxValue BinaryReader::readValueOfType(int typeByte)
{
    switch (typeByte) {
    case 0:
        return BoxValue();
    case 1:
        return BoxValue(readInt());
    case 2:
        return BoxValue(readDouble());
    case 3:
        return BoxValue(readBool());
    case 4:
        return BoxValue(readTextPayload());
    case 5: {
        const quint32 count = readCount(1);
        QByteArray bytes(m_data.data() + m_position, count);
        m_position += count;
        return BoxValue(std::move(bytes));
    }
    case 6: {
        const quint32 count = readCount(8);
        QList<qint64> list;
        reserveFor(list, count);
        for (quint32 i = 0; i < count; ++i)
            list.append(readInt());
        return BoxValue(std::move(list));
    }
    case 7: {
        const quint32 count = readCount(8);
        QList<double> list;
        reserveFor(list, count);
        for (quint32 i = 0; i < count; ++i)
            list.append(readDouble());
        return BoxValue(std::move(list));
    }
    case 8: {
        const quint32 count = readCount(1);
        QList<bool> list;
        reserveFor(list, count);
        for (quint32 i = 0; i < count; ++i)
            list.append(readBool());
        return BoxValue(std::move(list));
    }
    case 9: {
        const quint32 count = readCount(4);
        QStringList list;
        reserveFor(list, count);
        for (quint32 i = 0; i < count; ++i)
            list.append(readTextPayload());
        return BoxValue(std::move(list));
    }
    case 10: {
        NestingGuard guard(*this);
        const quint32 count = readCount(1);
        BoxList list;
        reserveFor(list, count);
        for (quint32 i = 0; i < count; ++i)
            list.push_back(readValue());
        return BoxValue(std::move(list));
    }
    case 11: {
        NestingGuard guard(*this);
        const quint32 count = readCount(2);
        BoxMap map;
        reserveFor(map, count);
        for (quint32 i = 0; i < count; ++i) {
            BoxValue key = readValue();
            BoxValue value = readValue();
            map.emplace_back(std::move(key), std::move(value));
        }
        return BoxValue(std::move(map));
    }
    case 12: {
        const quint32 count = readCount(2);
        BoxReferenceList references;
        const quint8 nameLength = readByte();
        require(nameLength);
        references.boxName = QString::fromLatin1(m_data.data() + m_position, nameLength);
        m_position += nameLength;
        if (qint64(count) * 2 > available())
            notEnoughBytes();
        reserveFor(references.keys, count);
        for (quint32 i = 0; i < count; ++i)
            references.keys.push_back(readKey());
        return BoxValue(std::move(references));
    }
    case 16:
        return BoxValue(BoxDateTime{readInt(), false, false});
    case 17: {
        const quint8 length = readByte();
        return BoxValue(BoxBigInt{readUtf8(length)});
    }
    case 18: {
        const qint64 msecs = readInt();
        const bool isUtc = readBool();
        return BoxValue(BoxDateTime{msecs, isUtc, true});
    }
    default:
        break;
    }
    const TypeAdapter *adapter = m_registry.adapterForTypeByte(typeByte);
    if (!adapter)
        throw BoxError(QStringLiteral("Cannot read, unknown typeId: %1. Did you forget to register an adapter?")
                           .arg(typeByte));
    NestingGuard guard(*this);
    return BoxValue(BoxRecord{adapter->typeId(), adapter->read(*this)});
}

ValueShape BinaryReader::skipValue()
{
    ValueShape shape;
    shape.typeByte = readByte();
    switch (shape.typeByte) {
    case 0:
        return shape;
    case 1:
        (void)readInt();
        return shape;
    case 2:
        (void)readDouble();
        return shape;
    case 3:
        (void)readByte();
        return shape;
    case 4:
        skipUtf8(readUint32());
        return shape;
    case 5:
        shape.count = readCount(1);
        m_position += shape.count;
        return shape;
    case 6:
        shape.count = readCount(8);
        for (quint32 i = 0; i < shape.count; ++i)
            (void)readInt();
        return shape;
    case 7:
        shape.count = readCount(8);
        m_position += qsizetype(shape.count) * 8;
        return shape;
    case 8:
        shape.count = readCount(1);
        m_position += shape.count;
        return shape;
    case 9:
        shape.count = readCount(4);
        for (quint32 i = 0; i < shape.count; ++i)
            skipUtf8(readUint32());
        shape.textsOnly = true;
        return shape;
    case 10: {
        NestingGuard guard(*this);
        shape.count = readCount(1);
        shape.textsOnly = true;
        bool sameRecords = shape.count > 0;
        for (quint32 i = 0; i < shape.count; ++i) {
            const ValueShape element = skipValue();
            shape.textsOnly = shape.textsOnly && element.typeByte == 4;
            if (!element.adapter || (shape.elementAdapter && element.adapter != shape.elementAdapter))
                sameRecords = false;
            if (i == 0)
                shape.elementAdapter = element.adapter;
        }
        if (!sameRecords)
            shape.elementAdapter = nullptr;
        return shape;
    }
    case 11: {
        NestingGuard guard(*this);
        const quint32 count = readCount(2);
        for (quint32 i = 0; i < count; ++i) {
            (void)skipValue();
            (void)skipValue();
        }
        return shape;
    }
    case 12:
    case 16:
    case 17:
    case 18:
        // Kinds this program never writes: read as usual.
        (void)readValueOfType(shape.typeByte);
        return shape;
    default:
        break;
    }
    const TypeAdapter *adapter = m_registry.adapterForTypeByte(shape.typeByte);
    if (!adapter)
        throw BoxError(QStringLiteral("Cannot read, unknown typeId: %1. Did you forget to register an adapter?")
                           .arg(shape.typeByte));
    NestingGuard guard(*this);
    adapter->skip(*this);
    shape.adapter = adapter;
    return shape;
}

} // namespace tovira::store
