#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace tovira::email {

// One downloaded attachment: its size in bytes and its content in standard Base64.
struct AttachmentResponse
{
    qint64 size = 0;
    QString data;

    // "size" (an integer) and "data" (text) are both required; throws RecordError otherwise.
    static AttachmentResponse fromJson(const QJsonObject &json);
    // The same for a whole body, which must be an object (an absent body is JSON undefined or null).
    static AttachmentResponse fromJsonValue(const QJsonValue &body);
    QJsonObject toJson() const;

    friend bool operator==(const AttachmentResponse &, const AttachmentResponse &) = default;
};

} // namespace tovira::email
