/*
 * Formats the size, type name and icon of an attachment, and hands picked or dropped files to the
 * mail service. The type name feeds both the icon's label and its file name. Both ways of
 * attaching end in uploadPaths with a list that is not empty.
 */
#include "ComposeAttachmentInfo.h"

#include "domain/email/EmailService.h"
#include "domain/system/ServiceRegistry.h"
#include "platform/FileDialogs.h"
#include "platform/PlatformRegistry.h"

#include <QFile>
#include <QUrl>

namespace tovira::pages {

namespace ComposeAttachmentInfo {

namespace {
const QString iconFolder = QStringLiteral(":/assets/icons/file_extensions/");
}

QString sizeText(qint64 bytes)
{
    const bool negative = bytes < 0;
    // Negating bytes + 1 and adding the 1 back as unsigned keeps the lowest qint64 from
    // overflowing.
    const quint64 magnitude = negative ? quint64(-(bytes + 1)) + 1 : quint64(bytes);
    // Padding to six digits keeps the zeros after the point: 50 bytes gives 000050, trimmed to
    // 00005, so "0.00005 MB". The last digit stays, hence "1.0 MB".
    QString fraction = QStringLiteral("%1").arg(magnitude % 1000000, 6, 10, QLatin1Char('0'));
    while (fraction.size() > 1 && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    return (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude / 1000000) + QLatin1Char('.') +
           fraction + QStringLiteral(" MB");
}

QString typeName(const QString &mimeType)
{
    if (mimeType.isEmpty())
        return QStringLiteral("null");
    // Without a slash lastIndexOf gives -1, so the whole text is kept.
    return mimeType.mid(mimeType.lastIndexOf(QLatin1Char('/')) + 1);
}

QString iconPath(const QString &mimeType)
{
    const QString name = typeName(mimeType);
    // Only a plain file name can name a picture of the folder.
    const bool plain = !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
                       !name.startsWith(QLatin1Char('.'));
    const QString path = iconFolder + name + QStringLiteral(".svg");
    if (plain && QFile::exists(path))
        return path;
    return iconFolder + QStringLiteral("default_file.svg");
}

} // namespace ComposeAttachmentInfo

QString ComposeAttachmentPresenter::iconSource(const QString &mimeType)
{
    // The path starts with ":/", so the prefix makes it a "qrc:/" URL for QML.
    return QStringLiteral("qrc") + ComposeAttachmentInfo::iconPath(mimeType);
}

void ComposeAttachmentPresenter::pickFiles()
{
    platform::PlatformRegistry::fileDialogs().openFiles(QStringLiteral("Attach files"), [](QStringList paths) {
        if (paths.isEmpty())
            return;
        // Looked up when the dialog answers, not when it opens.
        if (auto *mail = system::ServiceRegistry::instance().tryFind<email::EmailService>())
            mail->uploadPaths(paths);
    });
}

bool ComposeAttachmentPresenter::dropUrls(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    if (paths.isEmpty())
        return false;
    if (auto *mail = system::ServiceRegistry::instance().tryFind<email::EmailService>())
        mail->uploadPaths(paths);
    return true;
}

} // namespace tovira::pages
