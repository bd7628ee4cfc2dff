#include "AttachmentAdapter.h"

#include "BinaryReader.h"
#include "BinaryWriter.h"
#include "RecordFields.h"
#include "domain/email/Attachment.h"

namespace tovira::store {

using email::Attachment;

const std::type_info &AttachmentAdapter::valueType() const
{
    return typeid(Attachment);
}

void AttachmentAdapter::write(BinaryWriter &writer, const std::any &value) const
{
    const Attachment &attachment = std::any_cast<const Attachment &>(value);
    writer.writeByte(FieldCount);
    writer.writeByte(0);
    writer.writeTextValue(attachment.filename);
    writer.writeByte(1);
    writer.writeTextValue(attachment.mimeType);
    writer.writeByte(2);
    writer.writeTextValue(attachment.attachmentId);
    writer.writeByte(3);
    writer.writeByte(1); // integer
    writer.writeInt(attachment.size);
}

std::any AttachmentAdapter::read(BinaryReader &reader) const
{
    RecordFields<FieldCount> fields;
    fields.readFrom(reader);
    static constexpr const char *record = "Attachment";
    Attachment attachment;
    attachment.filename = fields.text(record, 0, "filename");
    attachment.mimeType = fields.text(record, 1, "mimeType");
    attachment.attachmentId = fields.text(record, 2, "attachmentId");
    const qint64 *size = fields.required(record, 3, "size").get<qint64>();
    if (!size)
        fields.fail(record, 3, "size", "is not an integer");
    attachment.size = *size;
    return attachment;
}

void AttachmentAdapter::skip(BinaryReader &reader) const
{
    RecordFields<FieldCount> fields;
    fields.readFrom(reader, ~std::bitset<FieldCount>());
    static constexpr const char *record = "Attachment";
    fields.checkText(record, 0, "filename");
    fields.checkText(record, 1, "mimeType");
    fields.checkText(record, 2, "attachmentId");
    if (fields.requiredShape(record, 3, "size").typeByte != 1)
        fields.fail(record, 3, "size", "is not an integer");
}

} // namespace tovira::store
