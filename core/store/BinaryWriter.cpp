/*
 * Turns box values, keys and records into the bytes of the box format, appended to a buffer the
 * caller owns. A typed value is a type byte followed by its payload, with counts and lengths ahead
 * of the data they describe. General lists and maps come back to writeValue for their elements,
 * while a record goes to its adapter, which writes through this same writer, so the buffer and the
 * nesting depth are shared by the whole recursion. What the format cannot hold ends in a BoxError.
 */
#include "BinaryWriter.h"

#include "BoxError.h"
#include "TypeRegistry.h"

#include <cstring>
#include <limits>

namespace tovira::store {

namespace {
// Value type bytes of the format.
enum TypeByte : quint8 {
    // These numbers are stored in the file, so changing one would make existing boxes read
    // differently. Bytes from 32 up belong to records, and writeNone in the header writes the 0 as
    // a literal.
    NoneT = 0,
    IntT = 1,
    DoubleT = 2,
    BoolT = 3,
    TextT = 4,
    ByteListT = 5,
    IntListT = 6,
    DoubleListT = 7,
    BoolListT = 8,
    TextListT = 9,
    ListT = 10,
    MapT = 11,
    ReferenceListT = 12,
    DateTimeT = 16,
    BigIntT = 17,
    DateTimeWithZoneT = 18,
};

// A key for a message, with each lone surrogate shown as \uXXXX.
QString printableKey(const QString &key)
{
    QString shown;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QChar c = key[i];
        const bool paired = c.isHighSurrogate() ? i + 1 < key.size() && key[i + 1].isLowSurrogate()
                                                : c.isLowSurrogate() && i > 0 && key[i - 1].isHighSurrogate();
        if (c.isSurrogate() && !paired)
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

// Narrows a size to the format's 4-byte count. Without the check, 4294967296 elements would wrap
// to a count of 0 and the reader would take the elements for something else.
quint32 countOf(qsizetype n)
{
    if (n < 0 || quint64(n) > std::numeric_limits<quint32>::max())
        throw BoxError(QStringLiteral("Cannot write a list or text of %1 elements: the format counts up to 4294967295.").arg(n));
    return quint32(n);
}
} // namespace

// The encoder serves many separate texts; being stateless, it carries nothing, such as half a
// surrogate pair, from one text into the next.
BinaryWriter::BinaryWriter(QByteArray &buffer, const TypeRegistry &registry)
    : m_buffer(buffer), m_registry(registry), m_encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless)
{
}

BinaryWriter::Nesting::Nesting(BinaryWriter &writer) : m_writer(writer)
{
    // Checked before the increment: when the constructor throws, the destructor does not run, so
    // the depth must not have been raised yet.
    if (m_writer.m_depth >= MaxValueNesting)
        throw BoxError(QStringLiteral("Cannot write values nested more than %1 levels deep.").arg(MaxValueNesting));
    ++m_writer.m_depth;
}

void BinaryWriter::writeUint32(quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    m_buffer.append(bytes, 4);
}

void BinaryWriter::writeDouble(double value)
{
    char bytes[8];
    qToLittleEndian(value, bytes);
    m_buffer.append(bytes, 8);
}

// Overwrites without growing the buffer, so the four bytes at the position must already be there.
void BinaryWriter::patchUint32(qsizetype position, quint32 value)
{
    qToLittleEndian(value, m_buffer.data() + position);
}

void BinaryWriter::writeTextPayload(QStringView text)
{
    // The byte count is known only after encoding, so the text is encoded behind a 4-byte gap that
    // is filled in last. For "é" the buffer first grows by the gap and the worst case, then
    // shrinks to 4 + 2 bytes, and the gap receives 2.
    const qsizetype start = m_buffer.size();
    // At most three bytes per UTF-16 unit (a surrogate pair, two units, takes four).
    const qsizetype room = m_encoder.requiredSpace(text.size());
    m_buffer.resize(start + 4 + room);
    char *begin = m_buffer.data() + start + 4;
    char *end = m_encoder.appendToBuffer(begin, text);
    const qsizetype written = end - begin;
    m_buffer.resize(start + 4 + written);
    patchUint32(start, countOf(written));
}

void BinaryWriter::writeKey(const BoxKey &key)
{
    if (key.isInteger()) {
        writeByte(0);
        writeUint32(key.toInteger());
        return;
    }
    // UTF-8 has no form for a lone surrogate: written as U+FFFD, two different keys would collide.
    if (!key.text().isValidUtf16())
        throw BoxError(QStringLiteral("Key is not valid Unicode: \"%1\" holds a lone surrogate.").arg(printableKey(key.text())));
    // The limit is on bytes, not characters: 100 euro signs take 300 bytes and are refused. Both
    // checks come before the first byte is written, so a refused key leaves the buffer as it was.
    const qsizetype bytes = utf8Length(key.text());
    if (bytes > BoxKey::MaxTextKeyBytes)
        throw BoxError(QStringLiteral("Key is too long: a text key holds at most 255 UTF-8 bytes, this one has %1.")
                           .arg(bytes));
    writeByte(1);
    writeByte(quint8(bytes));
    const qsizetype start = m_buffer.size();
    // The length byte is already out, so the encoder must produce exactly as many bytes as
    // utf8Length counted; the room beyond them is cut off again.
    m_buffer.resize(start + m_encoder.requiredSpace(key.text().size()));
    char *end = m_encoder.appendToBuffer(m_buffer.data() + start, key.text());
    m_buffer.resize(end - m_buffer.data());
}

void BinaryWriter::writeTextValue(QStringView text)
{
    writeByte(TextT);
    writeTextPayload(text);
}

void BinaryWriter::writeTextListValue(const QStringList &texts)
{
    // Elements carry no type byte of their own, only a byte count and their text. An empty list
    // takes five bytes: the type and a count of 0.
    writeByte(TextListT);
    writeUint32(countOf(texts.size()));
    for (const QString &text : texts)
        writeTextPayload(text);
}

void BinaryWriter::writeRecordValue(const std::any &record)
{
    const TypeAdapter &adapter = m_registry.adapterForValue(record);
    // The level is open while the adapter runs, so values nested inside the record count from it.
    Nesting level(*this);
    // An adapter with type id 5 gives type byte 37, clear of the built-in types.
    writeByte(quint8(TypeRegistry::ReservedTypeBytes + adapter.typeId()));
    adapter.write(*this, record);
}

void BinaryWriter::writeValue(const BoxValue &value)
{
    // The branch is chosen at compile time for each type the variant can hold.
    std::visit(
        [this](const auto &v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                writeByte(NoneT);
            } else if constexpr (std::is_same_v<T, qint64>) {
                writeByte(IntT);
                writeInt(v);
            } else if constexpr (std::is_same_v<T, double>) {
                writeByte(DoubleT);
                writeDouble(v);
            } else if constexpr (std::is_same_v<T, bool>) {
                writeByte(BoolT);
                writeBool(v);
            } else if constexpr (std::is_same_v<T, QString>) {
                writeTextValue(v);
            } else if constexpr (std::is_same_v<T, QByteArray>) {
                writeByte(ByteListT);
                writeUint32(countOf(v.size()));
                m_buffer.append(v);
            } else if constexpr (std::is_same_v<T, QList<qint64>>) {
                // Lists of a single element type store bare payloads: two integers take 1 + 4 + 2
                // × 8 = 21 bytes.
                writeByte(IntListT);
                writeUint32(countOf(v.size()));
                for (qint64 x : v)
                    writeInt(x);
            } else if constexpr (std::is_same_v<T, QList<double>>) {
                writeByte(DoubleListT);
                writeUint32(countOf(v.size()));
                for (double x : v)
                    writeDouble(x);
            } else if constexpr (std::is_same_v<T, QList<bool>>) {
                writeByte(BoolListT);
                writeUint32(countOf(v.size()));
                for (bool x : v)
                    writeBool(x);
            } else if constexpr (std::is_same_v<T, QStringList>) {
                writeTextListValue(v);
            } else if constexpr (std::is_same_v<T, BoxList>) {
                // Unlike the single-type lists above, a general list can contain further lists, so
                // it takes a nesting level, and each element brings its own type byte.
                Nesting level(*this);
                writeByte(ListT);
                writeUint32(countOf(qsizetype(v.size())));
                for (const BoxValue &element : v)
                    writeValue(element);
            } else if constexpr (std::is_same_v<T, BoxMap>) {
                Nesting level(*this);
                writeByte(MapT);
                // Counts pairs, not values: a map of three entries writes 3 and then six values,
                // key before element. Map keys are full typed values here, not the BoxKey form.
                writeUint32(countOf(qsizetype(v.size())));
                for (const auto &[key, element] : v) {
                    writeValue(key);
                    writeValue(element);
                }
            } else if constexpr (std::is_same_v<T, BoxReferenceList>) {
                writeByte(ReferenceListT);
                writeUint32(countOf(qsizetype(v.keys.size())));
                // The box name sits between the count and the keys, with its length in one byte,
                // hence the limit of 255.
                const QByteArray name = v.boxName.toLatin1(); // box names are plain ASCII
                if (name.size() > 255)
                    throw BoxError(QStringLiteral("Box name is too long."));
                writeByte(quint8(name.size()));
                m_buffer.append(name);
                for (const BoxKey &key : v.keys)
                    writeKey(key);
            } else if constexpr (std::is_same_v<T, BoxDateTime>) {
                // The type byte tells the reader whether a UTC flag follows the milliseconds, so
                // the two conditions must agree: the payload is 8 bytes without the flag and 9
                // with it.
                writeByte(v.withTimeZone ? DateTimeWithZoneT : DateTimeT);
                writeInt(v.msecsSinceEpoch);
                if (v.withTimeZone)
                    writeBool(v.isUtc);
            } else if constexpr (std::is_same_v<T, BoxBigInt>) {
                // Stored as text behind a one-byte length, so the limit is on the number of bytes,
                // not on the size of the integer.
                const QByteArray digits = v.digits.toUtf8();
                if (digits.size() > 255)
                    throw BoxError(QStringLiteral("Big integer is too long."));
                writeByte(BigIntT);
                writeByte(quint8(digits.size()));
                m_buffer.append(digits);
            } else if constexpr (std::is_same_v<T, BoxRecord>) {
                writeRecordValue(v.value);
            }
        },
        value.variant());
}

} // namespace tovira::store
