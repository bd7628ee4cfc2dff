#pragma once

#include "TypeAdapter.h"

namespace tovira::store {

// `Attachment` records: type id 2 (type byte 34); four fields, 0 to 2 texts, 3 (`size`) an integer.
class AttachmentAdapter final : public TypeAdapter
{
public:
    static constexpr int TypeId = 2;
    static constexpr int FieldCount = 4;

    int typeId() const override { return TypeId; }
    const std::type_info &valueType() const override;
    void write(BinaryWriter &writer, const std::any &value) const override;
    std::any read(BinaryReader &reader) const override;
    void skip(BinaryReader &reader) const override;
};

} // namespace tovira::store
