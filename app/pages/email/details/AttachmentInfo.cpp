/*
 * Turns an attachment's size, MIME type and name into what its card shows, and reduces names to a
 * base name for saving. The functions are stateless; icon lookup builds a file name from the MIME
 * type and falls back to a default picture.
 */
#include "AttachmentInfo.h"

#include <QFile>

namespace tovira::pages {

QString AttachmentInfo::sizeText(qint64 bytes)
{
    // The rounded text decides the unit: 1043334 bytes round to "1.00" and show as MB, while
    // 1043333 round to "0.99" and show as "1018.88 KB".
    const QString megabytes = QString::number(double(bytes) / 1048576.0, 'f', 2);
    if (megabytes.toDouble() >= 1.0)
        return megabytes + QStringLiteral(" MB");
    return QString::number(double(bytes) / 1024.0, 'f', 2) + QStringLiteral(" KB");
}

QString AttachmentInfo::iconFileName(const QString &mimeType)
{
    if (mimeType.contains(QLatin1String("vnd.openxmlformats-officedocument.wordprocessingml.document")))
        return QStringLiteral("docx.svg");
    if (mimeType.contains(QLatin1String("vnd.openxmlformats-officedocument.spreadsheetml.sheet")))
        return QStringLiteral("xlsx.svg");
    if (mimeType.contains(QLatin1String("vnd.openxmlformats-officedocument.presentationml.presentation")))
        return QStringLiteral("pptx.svg");
    return QString(mimeType).replace(QLatin1Char('/'), QLatin1Char('_')) + QStringLiteral(".svg");
}

QString AttachmentInfo::iconPath(const QString &mimeType)
{
    const QString name = iconFileName(mimeType);
    // Only plain file names can be looked up; anything with a path element falls back.
    const bool plain = !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1String("..")) && !name.startsWith(QLatin1Char('.'));
    const QString candidate = QString::fromLatin1(IconFolder) + name;
    if (plain && QFile::exists(candidate))
        return candidate;
    return QString::fromLatin1(IconFolder) + QStringLiteral("default_file.svg");
}

QString AttachmentInfo::iconLabel(const QString &mimeType)
{
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole text.
    return mimeType.mid(mimeType.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral(" icon");
}

QString AttachmentInfo::safeFileName(const QString &name)
{
    QString base = name;
    // Backslashes become slashes first, so one search handles both path styles: "dir\a.pdf" gives
    // "a.pdf", and "dir/" leaves nothing and becomes "attachment".
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    base = base.mid(base.lastIndexOf(QLatin1Char('/')) + 1);
    base.remove(QChar(0));
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        return QStringLiteral("attachment");
    return base;
}

QString AttachmentPresenter::iconSource(const QString &mimeType)
{
    // The path already starts with ":/", so the prefix completes a "qrc:/" URL.
    return QStringLiteral("qrc") + AttachmentInfo::iconPath(mimeType);
}

} // namespace tovira::pages
