#pragma once

#include "BoxKey.h"
#include "BoxValue.h"

#include <QByteArray>
#include <QStringEncoder>
#include <QStringList>
#include <QtEndian>

#include <any>

namespace tovira::store {

class TypeRegistry;

// Appends the binary forms of the box format to a byte buffer: little-endian integers, binary64
// numbers, UTF-8 texts, keys and typed values.
class BinaryWriter
{
public:
    BinaryWriter(QByteArray &buffer, const TypeRegistry &registry);

    QByteArray &buffer() { return m_buffer; }
    const TypeRegistry &registry() const { return m_registry; }
    qsizetype size() const { return m_buffer.size(); }

    void writeByte(quint8 value) { m_buffer.append(char(value)); }
    void writeUint32(quint32 value);
    void writeDouble(double value);
    // Integers are stored as binary64.
    void writeInt(qint64 value) { writeDouble(double(value)); }
    void writeBool(bool value) { writeByte(value ? 1 : 0); }
    // The UTF-8 bytes of a text, preceded by their count as a 4-byte integer.
    void writeTextPayload(QStringView text);
    // Overwrites 4 bytes at `position` (for lengths known only afterwards).
    void patchUint32(qsizetype position, quint32 value);

    // Key type byte and key. Throws BoxError for a text key over 255 UTF-8 bytes.
    void writeKey(const BoxKey &key);

    // Type byte and payload, the type chosen in the order of the format.
    void writeValue(const BoxValue &value);
    // Typed shortcuts used by the record adapters.
    void writeNone() { writeByte(0); }
    void writeTextValue(QStringView text);
    void writeTextListValue(const QStringList &texts);
    // A record of a registered type: type byte 32 + id, then the adapter's payload. Throws
    // "Cannot write, unknown type: ..." when no adapter takes it.
    void writeRecordValue(const std::any &record);

    // Nesting, counted as the reader counts it: each general list, map and record is one level.
    // `depth()` is the number of levels open around the bytes being written (inside a record's
    // adapter, its own level included).
    int depth() const { return m_depth; }
    // Opens one level for its lifetime; throws BoxError, as the reader would, past MaxValueNesting.
    class Nesting
    {
    public:
        explicit Nesting(BinaryWriter &writer);
        ~Nesting() { --m_writer.m_depth; }
        Nesting(const Nesting &) = delete;
        Nesting &operator=(const Nesting &) = delete;

    private:
        BinaryWriter &m_writer;
    };

private:
    QByteArray &m_buffer;
    const TypeRegistry &m_registry;
    QStringEncoder m_encoder;
    int m_depth = 0;
};

} // namespace tovira::store
