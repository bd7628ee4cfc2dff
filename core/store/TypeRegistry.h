#pragma once

#include "TypeAdapter.h"

#include <QString>

#include <any>
#include <array>
#include <memory>
#include <vector>

namespace tovira::store {

// The record types a store knows, by type id. User type ids lie in 0 to 223 and appear in the file as
// type byte 32 + id. The built-in kinds (date-times and big integers, bytes 16 to 18) are handled by
// the reader itself.
class TypeRegistry
{
public:
    static constexpr int ReservedTypeBytes = 32;
    static constexpr int MaxTypeId = 223;

    // Throws BoxError when the id is outside 0 to 223 or already registered.
    void registerAdapter(std::shared_ptr<const TypeAdapter> adapter);
    bool isRegistered(int typeId) const;

    // The adapter for a type byte of the file (32 + id), or nullptr.
    const TypeAdapter *adapterForTypeByte(int typeByte) const
    {
        return typeByte >= ReservedTypeBytes && typeByte < 256 ? m_byTypeByte[typeByte].get() : nullptr;
    }

    // The adapter that writes this value: the one whose type matches exactly, else the first
    // registered one the value belongs to. Throws "Cannot write, unknown type: ..." when none does.
    const TypeAdapter &adapterForValue(const std::any &value) const;

    // The registry of the program's box: Email (type id 1), then Attachment (type id 2).
    static TypeRegistry mailRecords();

    // "Email" for tovira::email::Email, etc.: the demangled name without namespaces.
    static QString typeName(const std::type_info &type);

private:
    std::array<std::shared_ptr<const TypeAdapter>, 256> m_byTypeByte{};
    std::vector<const TypeAdapter *> m_inOrder;
};

} // namespace tovira::store
