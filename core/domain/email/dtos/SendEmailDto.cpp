#include "SendEmailDto.h"

#include "FormValues.h"

#include <QJsonValue>

namespace tovira::email {

namespace {

QJsonValue textOrNull(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

} // namespace

QCoro::Task<SendEmailDto> SendEmailDto::jsonWithAttachments(QVariantMap formValues, QList<PickedFile> files)
{
    SendEmailDto dto;
    dto.attachments = co_await EmailDtoAttachment::fromFiles(std::move(files));
    dto.to = form::optionalText(formValues, QStringLiteral("to")).value_or(QString());
    dto.cc = form::optionalText(formValues, QStringLiteral("cc"));
    dto.bcc = form::optionalText(formValues, QStringLiteral("bcc"));
    dto.subject = form::optionalText(formValues, QStringLiteral("subject"));
    dto.message = form::requiredText(formValues, QStringLiteral("message"));
    dto.emailProvider = form::requiredText(formValues, QStringLiteral("email_provider"));
    dto.sendFrom = form::requiredText(formValues, QStringLiteral("send_from"));
    co_return dto;
}

api::OrderedJsonObject SendEmailDto::toJson() const
{
    QList<api::OrderedJsonObject> files;
    for (const SendEmailDtoAttachment &attachment : attachments)
        files.append(attachment.toJson());
    api::OrderedJsonObject json;
    json.insert(QStringLiteral("to"), to)
        .insert(QStringLiteral("cc"), textOrNull(cc))
        .insert(QStringLiteral("bcc"), textOrNull(bcc))
        .insert(QStringLiteral("subject"), textOrNull(subject))
        .insert(QStringLiteral("message"), message)
        .insert(QStringLiteral("email_provider"), emailProvider)
        .insert(QStringLiteral("send_from"), sendFrom)
        .insert(QStringLiteral("attachments"), files);
    return json;
}

} // namespace tovira::email
