#pragma once

#include "EmailDtoAttachment.h"
#include "PickedFile.h"
#include "domain/api/OrderedJsonObject.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tovira::email {

// The body of a saved draft: the same members, keys and order as SendEmailDto, but every text may be
// absent.
struct DraftEmailDto
{
    std::optional<QString> to;
    std::optional<QString> cc;
    std::optional<QString> bcc;
    std::optional<QString> subject;
    std::optional<QString> message;
    std::optional<QString> emailProvider;
    std::optional<QString> sendFrom;
    QList<DraftEmailDtoAttachment> attachments;

    // Reads every file (at the same time, order kept), then whichever form values are there. Throws
    // FileReadError for a file that cannot be read, RecordError for a value that is not text.
    static QCoro::Task<DraftEmailDto> jsonWithAttachments(QVariantMap formValues, QList<PickedFile> files);

    // Keys as in SendEmailDto::toJson; absent texts are JSON null.
    api::OrderedJsonObject toJson() const;

    friend bool operator==(const DraftEmailDto &, const DraftEmailDto &) = default;
};

} // namespace tovira::email
