#include "Attachment.h"

#include "JsonFields.h"

namespace tovira::email {

Attachment Attachment::fromJson(const QJsonObject &json)
{
    Attachment attachment;
    attachment.filename = json::optionalText(json, u"filename");
    attachment.mimeType = json::optionalText(json, u"mimeType");
    attachment.attachmentId = json::optionalText(json, u"attachmentId");
    attachment.size = json::optionalInteger(json, u"size");
    return attachment;
}

QJsonObject Attachment::toJson() const
{
    return {
        {QStringLiteral("filename"), filename},
        {QStringLiteral("mimeType"), mimeType},
        {QStringLiteral("attachmentId"), attachmentId},
        {QStringLiteral("size"), size},
    };
}

} // namespace tovira::email
