#pragma once

#include <QHashFunctions>
#include <QString>

#include <any>
#include <typeinfo>

namespace tovira::store {

class BinaryReader;
class BinaryWriter;

// Reads and writes the payload of one registered record type (type byte 32 + typeId in the file).
// Two adapters are equal when they are of the same adapter type; the hash of an adapter is the hash
// of its type id.
class TypeAdapter
{
public:
    virtual ~TypeAdapter() = default;

    virtual int typeId() const = 0;
    // The C++ type of the values this adapter writes and reads (held in a BoxRecord's std::any).
    virtual const std::type_info &valueType() const = 0;
    // Whether a value belongs to this adapter's type; by default only the exact type does.
    virtual bool accepts(const std::any &value) const { return value.type() == valueType(); }

    // Appends the record's payload to the frame being built.
    virtual void write(BinaryWriter &writer, const std::any &value) const = 0;
    // Decodes one payload. Throws BoxError when it is malformed.
    virtual std::any read(BinaryReader &reader) const = 0;
    // Passes over one payload, checking it as `read` does, and builds nothing (see
    // BinaryReader::skipValue). By default it reads the payload and drops it.
    virtual void skip(BinaryReader &reader) const;

    friend bool operator==(const TypeAdapter &a, const TypeAdapter &b) { return typeid(a) == typeid(b); }
};

inline size_t qHash(const TypeAdapter &adapter, size_t seed = 0)
{
    return ::qHash(adapter.typeId(), seed);
}

} // namespace tovira::store
