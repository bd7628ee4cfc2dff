#include "AttachmentDownloader.h"

#include "domain/email/JsonFields.h"

#include "AttachmentInfo.h"
#include "layout/ToviraSnackbar.h"
#include "domain/email/EmailService.h"
#include "domain/email/JsonFields.h"
#include "domain/system/BackgroundTasks.h"
#include "domain/system/AwaitCallback.h"
#include "domain/system/DiagnosticLog.h"
#include "domain/system/ServiceRegistry.h"
#include "platform/FileDialogs.h"
#include "platform/PlatformRegistry.h"

#include <QPointer>
#include <QSaveFile>
#include <QSet>

#include <stdexcept>
#include <zip.h>

namespace tovira::pages {

namespace {

// Counts one download as running for as long as it lives, and survives the downloader going away
// while the transfer is still on its way.
class RunningGuard
{
public:
    // The guard does not call begin() itself: the caller does that first, and the guard owes the
    // matching end() from then on.
    explicit RunningGuard(AttachmentDownloader *downloader, void (AttachmentDownloader::*end)())
        : m_downloader(downloader), m_end(end)
    {
    }
    // The QPointer turns null when the downloader is destroyed, and then no count is left to
    // lower.
    ~RunningGuard()
    {
        if (m_downloader)
            (m_downloader.data()->*m_end)();
    }
    // A copy would call end() a second time for a single begin() and push the count too low.
    RunningGuard(const RunningGuard &) = delete;
    RunningGuard &operator=(const RunningGuard &) = delete;

private:
    QPointer<AttachmentDownloader> m_downloader;
    // end() is private to the downloader, so its members hand it over as a pointer instead of the
    // guard naming it.
    void (AttachmentDownloader::*m_end)();
};

// g++ 12 destroys temporaries that share a full expression with co_await twice, so the callback
// and every argument below are named locals.
QCoro::Task<std::optional<QString>> askWhereToSave(QString suggestedName)
{
    // The name is captured by value, so the callable does not refer back to the coroutine's
    // parameter.
    const auto openDialog = [suggestedName](auto done) {
        platform::PlatformRegistry::fileDialogs().saveFile(QStringLiteral("Save as"), suggestedName, std::move(done));
    };
    auto chosen = system::awaitCallback<std::optional<QString>>(openDialog);
    co_return co_await std::move(chosen);
}

email::EmailService &mailService()
{
    return *system::ServiceRegistry::instance().find<email::EmailService>();
}

// Gives the name back unchanged the first time, then counts up from 2 until a free one is found,
// and records the result in `taken`. With "a.pdf" taken, the stem "a" and suffix ".pdf" give "a
// (2).pdf".
QString uniqueName(const QString &name, QSet<QString> &taken)
{
    QString candidate = name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // Only a dot after the first character starts a suffix; a name like ".profile" counts as all
    // stem, so its number goes at the end.
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    for (int n = 2; taken.contains(candidate); ++n)
        candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix);
    taken.insert(candidate);
    return candidate;
}

// The exception's own text goes only to the log; the user sees one of the fixed notice texts.
void logFailure(const char *what, const std::exception &error)
{
    system::logDiagnostic(QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromUtf8(error.what()));
}

} // namespace

AttachmentDownloader::AttachmentDownloader(QObject *parent) : QObject(parent) {}

// Each call must be matched by one end(), which the flows leave to a RunningGuard created right
// after it.
void AttachmentDownloader::begin()
{
    ++m_running;
    Q_EMIT runningChanged();
}

void AttachmentDownloader::end()
{
    --m_running;
    Q_EMIT runningChanged();
}

void AttachmentDownloader::download(const QString &emailId, const QString &attachmentId, const QString &filename)
{
    system::startInBackground(downloadOne(emailId, attachmentId, filename), "Saving an attachment");
}

void AttachmentDownloader::downloadAll(const QString &emailId, const QStringList &filenames)
{
    system::startInBackground(downloadAllZipped(emailId, filenames), "Saving all attachments");
}

// The strings are taken by value because the coroutine goes on after download() has returned and
// must own what it reads later.
QCoro::Task<AttachmentDownloader::Outcome> AttachmentDownloader::downloadOne(QString emailId, QString attachmentId,
                                                                              QString filename)
{
    begin();
    // From here every way out lowers the count, be it success, cancelling or an exception.
    RunningGuard running(this, &AttachmentDownloader::end);
    try {
        const QString suggestedName = AttachmentInfo::safeFileName(filename);
        // Asking comes before fetching, so cancelling costs no transfer. A missing or empty path
        // both count as cancelled, which shows no notice.
        const std::optional<QString> path = co_await askWhereToSave(suggestedName);
        if (!path || path->isEmpty())
            co_return Outcome::Cancelled;
        const email::AttachmentResponse response = co_await mailService().downloadAttachment(emailId, attachmentId);
        // Decoding finishes before the file is opened, so bad data throws without touching the
        // chosen path.
        const QByteArray bytes = decodeBase64(response.data);
        if (!writeAtomically(*path, bytes))
            throw std::runtime_error("the file could not be written");
        api::ToviraSnackbar::showSuccessSnackbar(savedText());
        co_return Outcome::Saved;
    } catch (const std::exception &error) {
        logFailure("Downloading an attachment", error);
    }
    api::ToviraSnackbar::showErrorSnackbar(failedText());
    co_return Outcome::Failed;
}

// Works as downloadOne does, but fetches all attachments in one call and collects the decoded
// bytes before a single write.
QCoro::Task<AttachmentDownloader::Outcome> AttachmentDownloader::downloadAllZipped(QString emailId,
                                                                                   QStringList filenames)
{
    begin();
    RunningGuard running(this, &AttachmentDownloader::end);
    try {
        const QString suggestedName = QStringLiteral("attachments");
        const std::optional<QString> path = co_await askWhereToSave(suggestedName);
        if (!path || path->isEmpty())
            co_return Outcome::Cancelled;
        const QList<email::AttachmentResponse> responses = co_await mailService().downloadAttachments(emailId);
        QList<std::pair<QString, QByteArray>> entries;
        // Names and contents are paired by position alone, so `filenames` must be in the order the
        // service sends the attachments. A response beyond the end of the list has no name and
        // stops the whole download.
        for (qsizetype i = 0; i < responses.size(); ++i) {
            if (i >= filenames.size())
                throw std::runtime_error("more attachments were sent than the message lists");
            entries.append({filenames.at(i), decodeBase64(responses.at(i).data)});
        }
        // The suffix goes on whatever was chosen, so "mail.zip" becomes "mail.zip.zip".
        if (!writeAtomically(*path + QStringLiteral(".zip"), buildZip(entries)))
            throw std::runtime_error("the archive could not be written");
        api::ToviraSnackbar::showSuccessSnackbar(zippedText());
        co_return Outcome::Saved;
    } catch (const std::exception &error) {
        logFailure("Downloading all attachments", error);
    }
    api::ToviraSnackbar::showErrorSnackbar(zipFailedText());
    co_return Outcome::Failed;
}

QByteArray AttachmentDownloader::decodeBase64(const QString &data)
{
    // Attachments come in the same Base64 forms as bodies: either alphabet, padded or not, in lines.
    QByteArray decoded;
    // The false result becomes an exception here so that the flows handle it in the same catch as
    // a failed transfer.
    if (!email::json::decodeBase64Body(data, decoded))
        throw std::runtime_error("the attachment is not valid Base64");
    return decoded;
}

// Builds the archive in a libzip memory source and copies the bytes out at the end. Ownership
// moves along the way: the opened archive takes over the source, and an added entry takes over its
// own.
QByteArray AttachmentDownloader::buildZip(const QList<std::pair<QString, QByteArray>> &entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *archiveSource = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!archiveSource)
        throw std::runtime_error("no memory for the archive");
    // Only a successful open takes over the source, so the failure branch below still has to free
    // it. ZIP_TRUNCATE starts from an empty archive whatever the source holds.
    zip_t *archive = zip_open_from_source(archiveSource, ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_source_free(archiveSource);
        zip_error_fini(&error);
        throw std::runtime_error("the archive could not be started");
    }
    zip_source_keep(archiveSource); // read back after zip_close

    // For failures while the archive is still open: it drops the archive unwritten, then releases
    // the extra reference kept above. It always throws, so the code after a call to it is not
    // reached. Once zip_close has succeeded the archive is gone and this must not be used.
    auto fail = [&](const char *what) {
        zip_discard(archive);
        zip_source_free(archiveSource);
        zip_error_fini(&error);
        throw std::runtime_error(what);
    };

    QSet<QString> taken;
    for (const auto &[name, bytes] : entries) {
        // The entry data is borrowed: `entries` outlives zip_close below.
        zip_source_t *source = zip_source_buffer(archive, bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0);
        if (!source)
            fail("an entry could not be added");
        // Reduce first, then make unique: "x/a.pdf" and "y/a.pdf" differ as given but both become
        // "a.pdf", and the second is stored as "a (2).pdf".
        const QByteArray entryName = uniqueName(AttachmentInfo::safeFileName(name), taken).toUtf8();
        // On success the archive owns the entry's source; on failure it is still ours and is freed
        // before the archive is dropped.
        if (zip_file_add(archive, entryName.constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            fail("an entry could not be added");
        }
    }
    // The entries are read and encoded only in this call. When it fails the archive stays open,
    // which is why fail() may still discard it.
    if (zip_close(archive) < 0)
        fail("the archive could not be encoded");

    QByteArray result;
    zip_stat_t stat;
    zip_stat_init(&stat);
    // libzip marks the members it filled in with bits in `valid`, so the size is read only when
    // its bit is set.
    if (zip_source_stat(archiveSource, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) && stat.size > 0) {
        result.resize(static_cast<qsizetype>(stat.size));
        if (zip_source_open(archiveSource) < 0) {
            zip_source_free(archiveSource);
            throw std::runtime_error("the archive could not be read back");
        }
        const zip_int64_t read = zip_source_read(archiveSource, result.data(), stat.size);
        zip_source_close(archiveSource);
        // Catches a short read as well as the negative error value, since the size is above zero
        // here.
        if (read != static_cast<zip_int64_t>(stat.size)) {
            zip_source_free(archiveSource);
            throw std::runtime_error("the archive could not be read back");
        }
    }
    zip_source_free(archiveSource);
    zip_error_fini(&error);
    // The four signature bytes and 18 zero bytes make 22, the length of an end record without a
    // comment.
    if (result.isEmpty()) {
        // libzip writes nothing for an archive without entries; an empty ZIP is its end record alone.
        result = QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
    }
    return result;
}

// QSaveFile writes to a temporary file and puts it in place of the target only on commit().
bool AttachmentDownloader::writeAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A short count and the error value -1 both differ from the size, and the temporary file is
    // then dropped.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    // Flushing or renaming can still fail here, so this result decides whether the file counts as
    // saved.
    return file.commit();
}

} // namespace tovira::pages
