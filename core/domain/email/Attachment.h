#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

namespace tovira::email {

// A file of a message, as the backend describes it.
struct Attachment
{
    QString filename;
    QString mimeType;
    QString attachmentId;
    qint64 size = 0;

    // Throws RecordError naming the key when a value has the wrong type.
    static Attachment fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    friend bool operator==(const Attachment &, const Attachment &) = default;
};

} // namespace tovira::email

Q_DECLARE_METATYPE(tovira::email::Attachment)
