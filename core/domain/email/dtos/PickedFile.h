#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tovira::email {

// A file that could not be read for sending.
class FileReadError : public std::runtime_error
{
public:
    explicit FileReadError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// A file the user picked or dropped: its name, where it is, its MIME type when known, and its content,
// read only when needed. Files handed over as bytes (no path) carry their content with them.
struct PickedFile
{
    QString name; // without its folder
    QString path;
    std::optional<QString> mimeType;
    std::optional<QByteArray> content;

    static PickedFile fromPath(const QString &path, std::optional<QString> mimeType = std::nullopt);
    static PickedFile fromBytes(const QString &name, QByteArray bytes,
                                std::optional<QString> mimeType = std::nullopt);

    // The length of the content: the file's size on disk, or -1 when it cannot be found.
    qint64 size() const;

    // The whole content, read on a worker thread. Throws FileReadError when it cannot be read.
    QCoro::Task<QByteArray> readContent() const;
    // The same, synchronously on the calling thread; nothing when the file cannot be read.
    std::optional<QByteArray> readContentNow() const;
};

} // namespace tovira::email
