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

// The body of a send or a reply.
struct SendEmailDto
{
    QString to;
    std::optional<QString> cc;
    std::optional<QString> bcc;
    std::optional<QString> subject;
    QString message;
    QString emailProvider;
    QString sendFrom;
    QList<SendEmailDtoAttachment> attachments;

    // Reads every file (at the same time, order kept), then the form values "to" (empty when absent),
    // "cc", "bcc", "subject" (may be absent), "message", "email_provider", "send_from" (required text).
    // Throws FileReadError for a file that cannot be read and RecordError for a missing or non-text
    // required value; either way no body is built.
    static QCoro::Task<SendEmailDto> jsonWithAttachments(QVariantMap formValues, QList<PickedFile> files);

    // "to", "cc", "bcc", "subject", "message", "email_provider", "send_from", "attachments", in that
    // order; absent texts are JSON null and no attachments is [].
    api::OrderedJsonObject toJson() const;

    friend bool operator==(const SendEmailDto &, const SendEmailDto &) = default;
};

} // namespace tovira::email
