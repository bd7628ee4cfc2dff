#pragma once

#include "BoxKey.h"
#include "BoxValue.h"

#include <QByteArrayView>
#include <QString>

namespace tovira::store {

class TypeAdapter;
class TypeRegistry;

// What a value that was passed over (BinaryReader::skipValue) was: enough to check its kind against
// what a record's field must hold, without building it.
struct ValueShape
{
    int typeByte = 0;               // the value's type byte (32 + t for a record)
    quint32 count = 0;              // the elements of a list (types 5 to 10)
    bool textsOnly = false;         // a text list, or a general list whose elements are all texts
    const TypeAdapter *adapter = nullptr;         // a record: the adapter that reads it
    const TypeAdapter *elementAdapter = nullptr;  // a general list: the adapter of all its elements,
                                                  // when every one is a record of that one type

    bool isList() const { return typeByte >= 5 && typeByte <= 10; }
    bool isEmptyList() const { return isList() && count == 0; }
};

// Reads the binary forms of the box format from a bounded byte range. Every read checks the bounds
// first and throws BoxError("Not enough bytes available.") instead of reading past them; counts are
// checked against the bytes left before anything is allocated, and nesting of lists, maps and records
// is limited, so no input can exhaust memory or the stack.
class BinaryReader
{
public:
    static constexpr int MaxNesting = MaxValueNesting;

    BinaryReader(QByteArrayView bytes, const TypeRegistry &registry) : m_data(bytes), m_registry(registry) {}

    const TypeRegistry &registry() const { return m_registry; }
    qsizetype position() const { return m_position; }
    qsizetype available() const { return m_data.size() - m_position; }
    // Levels of general lists, maps and records open around the current position (inside a record's
    // adapter, its own level included).
    int depth() const { return m_depth; }
    [[noreturn]] static void nestedTooDeep();

    quint8 readByte();
    quint32 readUint32();
    double readDouble();
    // An integer stored as binary64, truncated toward zero.
    qint64 readInt();
    // Any non-zero byte reads as true.
    bool readBool() { return readByte() != 0; }
    // `length` bytes of strict UTF-8.
    QString readUtf8(qsizetype length);
    // A 4-byte byte count, then that many bytes of UTF-8.
    QString readTextPayload() { return readUtf8(readUint32()); }

    BoxKey readKey();
    // One typed value: type byte and payload.
    BoxValue readValue();
    BoxValue readValueOfType(int typeByte);

    // Passes over one typed value, checking it exactly as readValue would (bounds, strict UTF-8,
    // finite integers, nesting, records through their adapter's skip) but building nothing. Throws
    // what readValue would throw for the same bytes.
    ValueShape skipValue();
    // Passes over `length` bytes of strict UTF-8 without building a text.
    void skipUtf8(qsizetype length) { (void)readUtf8Bytes(length); }
    // `length` bytes of strict UTF-8, checked as readUtf8 checks them, and left where they are.
    QByteArrayView readUtf8Bytes(qsizetype length);

    // Whether records read through this reader keep only what the mailbox list shows (see
    // TypeAdapter::read); the opening box reads its frames that way, everything else reads them whole.
    bool summariesOnly() const { return m_summariesOnly; }
    void setSummariesOnly(bool summaries) { m_summariesOnly = summaries; }

    [[noreturn]] static void notEnoughBytes();

private:
    void require(qsizetype bytes) const
    {
        if (bytes < 0 || bytes > available())
            notEnoughBytes();
    }
    // A count of elements each at least `minimumSize` bytes long.
    quint32 readCount(qsizetype minimumSize);

    struct NestingGuard
    {
        explicit NestingGuard(BinaryReader &reader);
        ~NestingGuard() { --m_reader.m_depth; }
        BinaryReader &m_reader;
    };

    QByteArrayView m_data;
    qsizetype m_position = 0;
    const TypeRegistry &m_registry;
    int m_depth = 0;
    bool m_summariesOnly = false;
};

} // namespace tovira::store
