#pragma once

#include "TypeAdapter.h"

namespace tovira::store {

// `Email` records: type id 1 (type byte 33); twenty fields in the order of the record, the values
// an EmailPtr. A nested `reply` record is written with the full payload; read back it is not linked
// to any box (the box links the top-level records it holds).
class EmailAdapter final : public TypeAdapter
{
public:
    static constexpr int TypeId = 1;
    static constexpr int FieldCount = 20;

    int typeId() const override { return TypeId; }
    const std::type_info &valueType() const override;
    void write(BinaryWriter &writer, const std::any &value) const override;
    // A reader that wants summaries (BinaryReader::summariesOnly) gets the top-level record with only
    // what the mailbox list shows; its details are checked and stay in the frame.
    std::any read(BinaryReader &reader) const override;
    void skip(BinaryReader &reader) const override;
};

} // namespace tovira::store
