#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace tovira::pages {

// How an attachment card describes its file.
namespace AttachmentInfo {

inline constexpr auto IconFolder = ":/assets/icons/file_extensions/";

// "0.49 KB", "1018.88 KB", "1.00 MB": megabytes once the two-decimal value reaches 1.00.
QString sizeText(qint64 bytes);
// "docx.svg", "xlsx.svg", "pptx.svg" for the office formats, else the MIME type with "/" as "_".
QString iconFileName(const QString &mimeType);
// The picture's resource path, or the default picture's when that file is not shipped.
QString iconPath(const QString &mimeType);
// "pdf icon" for "application/pdf".
QString iconLabel(const QString &mimeType);
// A file name that can only name a file inside the chosen folder: the base name, no separators.
QString safeFileName(const QString &name);

} // namespace AttachmentInfo

class AttachmentPresenter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    Q_INVOKABLE static QString sizeText(qint64 bytes) { return AttachmentInfo::sizeText(bytes); }
    // As a URL for Image.source.
    Q_INVOKABLE static QString iconSource(const QString &mimeType);
    Q_INVOKABLE static QString iconLabel(const QString &mimeType) { return AttachmentInfo::iconLabel(mimeType); }
    Q_INVOKABLE static QString countText(int count) { return QStringLiteral("%1 Attachments").arg(count); }
};

} // namespace tovira::pages
