#include "ComposeState.h"

#include "MailLog.h"
#include "domain/system/BackgroundTasks.h"
#include "domain/system/NoticeSink.h"

#include <QMimeDatabase>
#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace tovira::email {

namespace {

QString localPath(const QString &pathOrUrl)
{
    const QUrl url(pathOrUrl);
    return url.isLocalFile() ? url.toLocalFile() : pathOrUrl;
}

} // namespace

ComposeState::ComposeState(QObject *parent) : QObject(parent) {}

void ComposeState::setIsComposeSelected(bool value)
{
    if (m_isComposeSelected == value)
        return;
    m_isComposeSelected = value;
    Q_EMIT isComposeSelectedChanged();
}

void ComposeState::setIsReplyingEmail(bool value)
{
    if (m_isReplyingEmail == value)
        return;
    m_isReplyingEmail = value;
    Q_EMIT isReplyingEmailChanged();
}

void ComposeState::setIsForwardingEmail(bool value)
{
    if (m_isForwardingEmail == value)
        return;
    m_isForwardingEmail = value;
    Q_EMIT isForwardingEmailChanged();
}

QVariantList ComposeState::uploadedFilesForViews() const
{
    QVariantList files;
    files.reserve(m_uploadedFiles.size());
    for (const PickedFile &file : m_uploadedFiles) {
        files.append(QVariantMap{
            {QStringLiteral("name"), file.name},
            {QStringLiteral("path"), file.path},
            {QStringLiteral("mimeType"), file.mimeType.value_or(QString())},
            {QStringLiteral("size"), file.content ? qint64(file.content->size()) : file.size()},
        });
    }
    return files;
}

QCoro::Task<> ComposeState::uploadFiles(QList<PickedFile> files)
{
    // Checks and append are one step per call: the next call starts from the list this one left.
    const quint64 generation = m_uploadGeneration;
    const auto turn = co_await m_uploads.acquire(QStringLiteral("uploads"));

    // 1. The same path twice. Files handed over as bytes have no path and never match.
    for (const PickedFile &file : files) {
        if (file.path.isEmpty())
            continue;
        const bool attached = std::any_of(m_uploadedFiles.cbegin(), m_uploadedFiles.cend(),
                                          [&file](const PickedFile &other) { return other.path == file.path; });
        if (attached) {
            system::notices::error(QStringLiteral("Image already uploaded."));
            co_return;
        }
    }

    // 2. One file too large. A file whose size on disk is already over the limit is refused without
    // loading it into memory; the others are measured by their content.
    QList<qint64> newSizes;
    for (const PickedFile &file : files) {
        qint64 bytes = file.content ? file.content->size() : file.size();
        if (bytes <= maxUploadBytes) {
            const QByteArray content = co_await file.readContent();
            bytes = content.size();
        }
        if (bytes > maxUploadBytes) {
            system::notices::error(QStringLiteral("Files are too large. Files can't be larger than 20 MB."));
            co_return;
        }
        newSizes.append(bytes);
    }

    // 3. Too many.
    if (m_uploadedFiles.size() + files.size() > maxUploadedFiles) {
        system::notices::error(QStringLiteral("Too many files. You can't upload more than 4 files."));
        co_return;
    }

    // 4. Total too large. Files already attached are measured again: they may have changed on disk.
    // Bytes are added up exactly; the limit is the same 20 MB.
    const QList<PickedFile> attached = m_uploadedFiles;
    qint64 total = 0;
    for (const PickedFile &file : attached) {
        const QByteArray content = co_await file.readContent();
        total += content.size();
    }
    for (qint64 bytes : newSizes)
        total += bytes;
    if (total > maxUploadBytes) {
        system::notices::error(QStringLiteral("Total file size exceeded."));
        co_return;
    }

    // The list was cleared (a message was sent or saved) after the files were picked: they were
    // picked for that message, not the next one.
    if (generation != m_uploadGeneration)
        co_return;
    m_uploadedFiles.append(files);
    Q_EMIT uploadedFilesChanged();
    Q_EMIT filesEdited();
}

void ComposeState::uploadPaths(const QStringList &paths)
{
    QList<PickedFile> files;
    files.reserve(paths.size());
    const QMimeDatabase types;
    for (const QString &path : paths) {
        const QString local = localPath(path);
        const QMimeType type = types.mimeTypeForFile(local);
        files.append(PickedFile::fromPath(local, type.isValid() ? std::optional<QString>(type.name()) : std::nullopt));
    }
    auto upload = [](QPointer<ComposeState> self, QList<PickedFile> picked) -> QCoro::Task<> {
        try {
            co_await self->uploadFiles(std::move(picked));
        } catch (const FileReadError &error) {
            qCWarning(lcMail, "A picked file could not be read: %s", error.what());
            if (self)
                system::notices::error(fileUnreadableText());
        }
    };
    system::startInBackground(upload(QPointer<ComposeState>(this), std::move(files)), "Attaching picked files");
}

void ComposeState::removeFile(const QString &name)
{
    m_uploadedFiles.removeIf([&name](const PickedFile &attached) { return attached.name == name; });
    Q_EMIT uploadedFilesChanged();
    Q_EMIT filesEdited();
}

void ComposeState::clearUploadedFiles()
{
    ++m_uploadGeneration;
    m_uploadedFiles.clear();
    Q_EMIT uploadedFilesChanged();
}

} // namespace tovira::email
