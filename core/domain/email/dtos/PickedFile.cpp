#include "PickedFile.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

namespace tovira::email {

PickedFile PickedFile::fromPath(const QString &path, std::optional<QString> mimeType)
{
    return {QFileInfo(path).fileName(), path, std::move(mimeType), std::nullopt};
}

PickedFile PickedFile::fromBytes(const QString &name, QByteArray bytes, std::optional<QString> mimeType)
{
    return {QFileInfo(name).fileName(), QString(), std::move(mimeType), std::move(bytes)};
}

qint64 PickedFile::size() const
{
    if (content)
        return content->size();
    const QFileInfo info(path);
    return info.isFile() ? info.size() : -1;
}

std::optional<QByteArray> PickedFile::readContentNow() const
{
    if (content)
        return *content;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

QCoro::Task<QByteArray> PickedFile::readContent() const
{
    const PickedFile copy = *this;
    // The future is made in its own statement: g++ 12 destroys a lambda temporary twice when it sits
    // in the same full expression as co_await.
    QFuture<std::optional<QByteArray>> reading = QtConcurrent::run([copy] { return copy.readContentNow(); });
    std::optional<QByteArray> bytes = co_await reading;
    if (!bytes)
        throw FileReadError(QStringLiteral("The file \"%1\" cannot be read").arg(copy.name));
    co_return std::move(*bytes);
}

} // namespace tovira::email
