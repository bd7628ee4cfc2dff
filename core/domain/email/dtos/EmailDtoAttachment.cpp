#include "EmailDtoAttachment.h"

#include <QCoroFuture>
#include <QtConcurrent>

#include <optional>

namespace tovira::email {

api::OrderedJsonObject EmailDtoAttachment::toJson() const
{
    api::OrderedJsonObject json;
    json.insert(QStringLiteral("name"), name);
    json.insert(QStringLiteral("mimeType"), mimeType);
    json.insert(QStringLiteral("base64Data"), base64Data);
    return json;
}

QCoro::Task<QList<EmailDtoAttachment>> EmailDtoAttachment::fromFiles(QList<PickedFile> files)
{
    // Start every read first, then collect in list order.
    QList<QFuture<std::optional<QString>>> reads;
    reads.reserve(files.size());
    for (const PickedFile &file : files) {
        reads.append(QtConcurrent::run([file]() -> std::optional<QString> {
            const std::optional<QByteArray> bytes = file.readContentNow();
            if (!bytes)
                return std::nullopt;
            return QString::fromLatin1(bytes->toBase64());
        }));
    }
    QList<EmailDtoAttachment> attachments;
    attachments.reserve(files.size());
    std::optional<QString> unreadable;
    for (qsizetype i = 0; i < files.size(); ++i) {
        std::optional<QString> encoded = co_await reads[i];
        if (!encoded) {
            if (!unreadable)
                unreadable = files[i].name;
            continue; // the other reads still finish before the failure is reported
        }
        attachments.append({files[i].name, files[i].mimeType.value_or(QString()), std::move(*encoded)});
    }
    if (unreadable)
        throw FileReadError(QStringLiteral("The file \"%1\" cannot be read").arg(*unreadable));
    co_return attachments;
}

} // namespace tovira::email
