#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QUrl>

namespace tovira::pages {

// How the compose form's attachment cards describe a file, and the file picker.
namespace ComposeAttachmentInfo {

// Bytes in megabytes of 1,000,000, in the shortest exact decimal with at least one digit after the
// point: "1.5 MB", "1.0 MB", "2.345678 MB".
QString sizeText(qint64 bytes);
// The part of the MIME type after its last "/", or "null" for a file without one.
QString typeName(const QString &mimeType);
// The type's picture among the file-type icons, or the default picture when there is none.
QString iconPath(const QString &mimeType);

} // namespace ComposeAttachmentInfo

class ComposeAttachmentPresenter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    Q_INVOKABLE static QString sizeText(qint64 bytes) { return ComposeAttachmentInfo::sizeText(bytes); }
    Q_INVOKABLE static QString iconSource(const QString &mimeType);
    Q_INVOKABLE static QString iconLabel(const QString &mimeType)
    {
        return ComposeAttachmentInfo::typeName(mimeType) + QStringLiteral(" icon");
    }
    Q_INVOKABLE static QString countText(int count) { return QStringLiteral("%1 Attachments").arg(count); }

    // Opens the desktop's file dialog and attaches what the user picks.
    Q_INVOKABLE static void pickFiles();
    // Attaches dropped files; entries that are not local files are left out. False when none is.
    Q_INVOKABLE static bool dropUrls(const QList<QUrl> &urls);
};

} // namespace tovira::pages
