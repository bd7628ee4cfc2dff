#pragma once

#include "PickedFile.h"
#include "domain/api/OrderedJsonObject.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace tovira::email {

// One attached file inside a send, reply or draft body: its name, its MIME type (empty when unknown)
// and its whole content in standard Base64, padded, without line breaks.
struct EmailDtoAttachment
{
    QString name;
    QString mimeType;
    QString base64Data;

    // {"name", "mimeType", "base64Data"}, in that order.
    api::OrderedJsonObject toJson() const;

    // Reads and encodes every file at the same time, on worker threads, and gives the attachments in
    // the order of `files`. Throws FileReadError when any file cannot be read: then nothing is built.
    static QCoro::Task<QList<EmailDtoAttachment>> fromFiles(QList<PickedFile> files);

    friend bool operator==(const EmailDtoAttachment &, const EmailDtoAttachment &) = default;
};

// The two bodies write their attachments alike.
using SendEmailDtoAttachment = EmailDtoAttachment;
using DraftEmailDtoAttachment = EmailDtoAttachment;

} // namespace tovira::email
