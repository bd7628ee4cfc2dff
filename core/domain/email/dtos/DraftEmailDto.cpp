#include "DraftEmailDto.h"

#include "FormValues.h"

#include <QJsonValue>

namespace tovira::email {

namespace {

QJsonValue textOrNull(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

} // namespace

QCoro::Task<DraftEmailDto> DraftEmailDto::jsonWithAttachments(QVariantMap formValues, QList<PickedFile> files)
{
    DraftEmailDto dto;
    dto.attachments = co_await EmailDtoAttachment::fromFiles(std::move(files));
    dto.to = form::optionalText(formValues, QStringLiteral("to"));
    dto.cc = form::optionalText(formValues, QStringLiteral("cc"));
    dto.bcc = form::optionalText(formValues, QStringLiteral("bcc"));
    dto.subject = form::optionalText(formValues, QStringLiteral("subject"));
    dto.message = form::optionalText(formValues, QStringLiteral("message"));
    dto.emailProvider = form::optionalText(formValues, QStringLiteral("email_provider"));
    dto.sendFrom = form::optionalText(formValues, QStringLiteral("send_from"));
    co_return dto;
}

api::OrderedJsonObject DraftEmailDto::toJson() const
{
    QList<api::OrderedJsonObject> files;
    for (const DraftEmailDtoAttachment &attachment : attachments)
        files.append(attachment.toJson());
    api::OrderedJsonObject json;
    json.insert(QStringLiteral("to"), textOrNull(to))
        .insert(QStringLiteral("cc"), textOrNull(cc))
        .insert(QStringLiteral("bcc"), textOrNull(bcc))
        .insert(QStringLiteral("subject"), textOrNull(subject))
        .insert(QStringLiteral("message"), textOrNull(message))
        .insert(QStringLiteral("email_provider"), textOrNull(emailProvider))
        .insert(QStringLiteral("send_from"), textOrNull(sendFrom))
        .insert(QStringLiteral("attachments"), files);
    return json;
}

} // namespace tovira::email
