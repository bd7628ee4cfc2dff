#include "EmailBox.h"

#include "BoxError.h"
#include "FrameReader.h"
#include "LockFile.h"
#include "OwnFile.h"
#include "TypeRegistry.h"
#include "domain/email/Email.h"

#include <QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThreadPool>
#include <QThread>
#include <QtConcurrent>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace tovira::store {

using email::Email;
using email::EmailPtr;

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// Marks a record read from or written to a box as that box's live value (see Email::boxToken).
void linkRecord(quint64 token, const BoxValue &value)
{
    if (const EmailPtr *email = value.recordAs<EmailPtr>(); email && *email)
        (*email)->boxToken = token;
}

// Each box its own token, never 0 and never reused in a process.
quint64 nextBoxToken()
{
    static std::atomic<quint64> next{0};
    return ++next;
}

// Texts that repeat across a mailbox (its owner, the senders, the few sets of tags) are held once
// while the box is read: every record that has one shares its copy instead of an allocation of its own.
class SharedTexts
{
public:
    void share(Email &email, const BoxKey &key)
    {
        // The id is the key.
        if (key.isText() && email.id == key.text())
            email.id = key.text();
        share(email.user);
        share(email.senderName);
        share(email.receivedFrom);
        if (!email.tags.isEmpty()) {
            const auto tags = m_tagLists.constFind(email.tags);
            if (tags != m_tagLists.cend()) {
                email.tags = *tags;
            } else {
                for (QString &tag : email.tags)
                    share(tag);
                m_tagLists.insert(email.tags);
            }
        }
    }

private:
    void share(QString &text)
    {
        if (text.isEmpty())
            return;
        const auto known = m_texts.constFind(text);
        if (known != m_texts.cend())
            text = *known;
        else
            m_texts.insert(text);
    }

    QSet<QString> m_texts;
    QSet<QStringList> m_tagLists;
};

// Workers that decode the box at opening: most of a large box's opening is decoding its frames, which
// is spread over the processors but one (the UI thread's), and over no more than eight, past which the
// one thread that reads the file is the limit.
int decodeThreads()
{
    return std::clamp(QThread::idealThreadCount() - 1, 1, 8);
}

const Email *emailOf(const BoxValue &value)
{
    const EmailPtr *email = value.recordAs<EmailPtr>();
    return email ? email->get() : nullptr;
}

// Compaction's copy, run on a worker: the frames' bytes, unchanged and in offset order, from the box
// file into a new file; then the new file is flushed to disk, so the rename that follows never puts an
// unwritten file in the box's place.
struct CopyOutcome
{
    QString error;
    qint64 bytes = 0;
    struct stat written{}; // the new file, to know it again at the rename
};

// Opens a fresh compaction file. A regular file left under that name by an interrupted compaction is
// deleted first (the box is locked, so it is ours); a symbolic link or any other kind of file there is
// refused and left alone. O_EXCL never opens, let alone empties, a file that was not created here.
int createCompactionFile(const QString &target, CopyOutcome &outcome)
{
    const QByteArray targetPath = native(target);
    struct stat existing;
    if (::lstat(targetPath.constData(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode)) {
            outcome.error = QStringLiteral("Could not compact box: %1 is %2; only a regular file may have that name.")
                                .arg(target, S_ISLNK(existing.st_mode) ? QStringLiteral("a symbolic link")
                                                                        : QStringLiteral("not a regular file"));
            return -1;
        }
        ::unlink(targetPath.constData());
    }
    const int out = ::open(targetPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0)
        outcome.error = QStringLiteral("Could not compact box: %1: %2").arg(target, systemError(errno));
    else if (::fstat(out, &outcome.written) != 0)
        outcome.error = QStringLiteral("Could not compact box: %1: %2").arg(target, systemError(errno));
    return out;
}

// A frame's length field and checksum, checked as its bytes stream past in pieces.
class FrameCheck
{
public:
    explicit FrameCheck(quint32 length) : m_length(length), m_crc(crc32(0L, Z_NULL, 0)) {}

    void add(const char *data, qsizetype size)
    {
        const qint64 start = m_seen;
        const qint64 end = m_seen + size;
        const qint64 checked = qint64(m_length) - 4; // the checksum covers the bytes before it
        for (qint64 at = start; at < std::min<qint64>(end, 4); ++at)
            m_header[at] = uchar(data[at - start]);
        if (start < checked)
            m_crc = crc32(m_crc, reinterpret_cast<const Bytef *>(data), uInt(std::min(end, checked) - start));
        for (qint64 at = std::max(start, checked); at < std::min<qint64>(end, m_length); ++at)
            if (at >= 0)
                m_tail[at - checked] = uchar(data[at - start]);
        m_seen = end;
    }

    bool passes() const
    {
        return m_length >= 8 && m_seen == m_length && qFromLittleEndian<quint32>(m_header) == m_length
            && qFromLittleEndian<quint32>(m_tail) == quint32(m_crc);
    }

private:
    quint32 m_length;
    qint64 m_seen = 0;
    uLong m_crc;
    uchar m_header[4] = {};
    uchar m_tail[4] = {};
};

// The bytes a compaction copies are the kept frames one after another. This walks that stream frame
// by frame, in pieces of any size, and stops at the first frame whose length field or checksum is
// wrong.
class StreamCheck
{
public:
    explicit StreamCheck(const std::vector<std::pair<qint64, quint32>> &frames) : m_frames(frames) { settle(); }

    void add(const char *data, qsizetype size)
    {
        while (size > 0 && m_failure.isEmpty() && m_next < m_frames.size()) {
            const qsizetype piece = qsizetype(std::min<qint64>(size, qint64(m_frames[m_next].second) - m_fed));
            m_check.add(data, piece);
            m_fed += piece;
            data += piece;
            size -= piece;
            settle();
        }
    }

    // Empty while every frame finished so far passed.
    const QString &failure() const { return m_failure; }

private:
    // Closes the frames whose bytes have all been seen.
    void settle()
    {
        while (m_failure.isEmpty() && m_next < m_frames.size() && m_fed == qint64(m_frames[m_next].second)) {
            if (!m_check.passes()) {
                m_failure = QStringLiteral("Could not compact box: the frame of %1 bytes at offset %2 has a wrong length "
                                           "or checksum; the file was changed behind the open box.")
                                .arg(m_frames[m_next].second)
                                .arg(m_frames[m_next].first);
                return;
            }
            if (++m_next < m_frames.size())
                m_check = FrameCheck(m_frames[m_next].second);
            m_fed = 0;
        }
    }

    const std::vector<std::pair<qint64, quint32>> &m_frames;
    std::size_t m_next = 0;
    qint64 m_fed = 0;
    FrameCheck m_check{m_frames.empty() ? 0 : m_frames.front().second};
    QString m_failure;
};

// Blocks handed from the copying thread to the checking one. The copy reads and writes a block while
// the block before it is checked, so the checksums cost no time of their own; a block goes back to the
// copy once it is checked.
class BlockRing
{
public:
    static constexpr qsizetype BlockSize = 1 << 20;
    static constexpr int Blocks = 4;

    BlockRing()
    {
        for (int i = 0; i < Blocks; ++i) {
            m_blocks[i].resize(BlockSize);
            m_free.push_back(i);
        }
    }

    char *data(int block) { return m_blocks[block].data(); }

    // A block to fill; -1 once the check has failed.
    int takeFree()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_free.empty() || m_failed; });
        if (m_failed)
            return -1;
        const int block = m_free.back();
        m_free.pop_back();
        return block;
    }

    void giveBack(int block)
    {
        std::lock_guard lock(m_mutex);
        m_free.push_back(block);
        m_changed.notify_all();
    }

    void passOn(int block, qsizetype size)
    {
        std::lock_guard lock(m_mutex);
        m_full.emplace_back(block, size);
        m_changed.notify_all();
    }

    void finish()
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_changed.notify_all();
    }

    // The checking thread: every block passed on, in order, until finish().
    void check(StreamCheck &stream)
    {
        for (;;) {
            std::pair<int, qsizetype> next;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return !m_full.empty() || m_finished; });
                if (m_full.empty())
                    return;
                next = m_full.front();
                m_full.pop_front();
            }
            stream.add(data(next.first), next.second);
            if (!stream.failure().isEmpty()) {
                std::lock_guard lock(m_mutex);
                m_failed = true;
                m_changed.notify_all();
                return;
            }
            giveBack(next.first);
        }
    }

private:
    std::array<std::vector<char>, Blocks> m_blocks;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_free;
    std::deque<std::pair<int, qsizetype>> m_full;
    bool m_finished = false;
    bool m_failed = false;
};

// Writes all of `size` bytes; false with errno set when the file refuses them.
bool writeAll(int fd, const char *data, qsizetype size)
{
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, std::size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        done += n;
    }
    return true;
}

CopyOutcome copyFrames(int sourceFd, const QString &target, const std::vector<std::pair<qint64, quint32>> &frames)
{
    CopyOutcome outcome;
    const QByteArray targetPath = native(target);
    const int out = createCompactionFile(target, outcome);
    if (out < 0)
        return outcome;
    if (!outcome.error.isEmpty()) {
        ::close(out);
        if (ownfile::pathNames(targetPath, outcome.written))
            ::unlink(targetPath.constData());
        return outcome;
    }

    // Adjacent frames are one run of the file, read in large blocks whatever the frames' sizes.
    std::vector<std::pair<qint64, qint64>> runs; // offset, end
    for (const auto &[offset, length] : frames) {
        if (!runs.empty() && runs.back().second == offset)
            runs.back().second += length;
        else
            runs.emplace_back(offset, offset + qint64(length));
    }

    // Each frame is copied as it lies in the file, never decoded; its length field and checksum are
    // checked on the way, beside the copy, so that a frame changed behind the box is not carried over.
    BlockRing ring;
    StreamCheck stream(frames);
    std::thread checker([&] { ring.check(stream); });
    bool ok = true;
    std::size_t run = 0;
    qint64 position = runs.empty() ? 0 : runs.front().first;
    while (ok && run < runs.size()) {
        const int block = ring.takeFree();
        if (block < 0)
            break;
        char *buffer = ring.data(block);
        qsizetype used = 0;
        while (ok && used < BlockRing::BlockSize && run < runs.size()) {
            const qsizetype piece = qsizetype(std::min<qint64>(BlockRing::BlockSize - used, runs[run].second - position));
            const ssize_t n = ::pread(sourceFd, buffer + used, std::size_t(piece), position);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                outcome.error = QStringLiteral("Could not compact box: %1").arg(systemError(errno));
                ok = false;
            } else if (n == 0) {
                outcome.error = QStringLiteral("Could not compact box: Unexpected EOF.");
                ok = false;
            } else {
                used += n;
                position += n;
                if (position == runs[run].second && ++run < runs.size())
                    position = runs[run].first;
            }
        }
        if (used > 0 && !writeAll(out, buffer, used)) {
            if (ok)
                outcome.error = QStringLiteral("Could not compact box: %1").arg(systemError(errno));
            ok = false;
        }
        outcome.bytes += used;
        ring.passOn(block, used);
    }
    ring.finish();
    checker.join();
    // A frame that failed its check lies before any byte that could not be read or written.
    if (!stream.failure().isEmpty()) {
        outcome.error = stream.failure();
        ok = false;
    }
    if (ok && ::fsync(out) != 0) {
        outcome.error = QStringLiteral("Could not compact box: %1").arg(systemError(errno));
        ok = false;
    }
    ::close(out);
    if (!ok && ownfile::pathNames(targetPath, outcome.written))
        ::unlink(targetPath.constData());
    return outcome;
}

void syncDirectory(const QString &directory)
{
    const int fd = ::open(native(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

EmailBox::EmailBox(std::shared_ptr<const TypeRegistry> registry, QString name, const QString &directory)
    : m_registry(std::move(registry)), m_name(std::move(name)), m_token(nextBoxToken())
{
    QString dir = directory;
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    m_paths.directory = dir;
    const QString base = dir + QLatin1Char('/') + m_name;
    m_paths.box = base + QStringLiteral(".box");
    m_paths.lock = base + QStringLiteral(".lock");
    m_paths.compaction = base + QStringLiteral(".boxc");
}

QString BoxMarker::toString() const
{
    return QStringLiteral("%1:%2").arg(length).arg(tail, 8, 16, QLatin1Char('0'));
}

BoxMarker EmailBox::marker() const
{
    BoxMarker marker{m_writePosition, 0};
    unsigned char tail[4] = {0, 0, 0, 0};
    if (m_readFd >= 0 && m_writePosition >= 4
        && ::pread(m_readFd, tail, sizeof tail, off_t(m_writePosition - 4)) == ssize_t(sizeof tail))
        marker.tail = quint32(tail[0]) | quint32(tail[1]) << 8 | quint32(tail[2]) << 16 | quint32(tail[3]) << 24;
    return marker;
}

void EmailBox::tellObservers(const std::function<void(BoxObserver &)> &tell)
{
    if (!m_observers)
        return;
    for (const std::weak_ptr<BoxObserver> &weak : *m_observers) {
        const std::shared_ptr<BoxObserver> observer = weak.lock();
        if (!observer)
            continue;
        try {
            tell(*observer);
        } catch (const std::exception &error) {
            qWarning().noquote() << QStringLiteral("An observer of the box %1 failed: %2").arg(m_name, QString::fromLocal8Bit(error.what()));
        }
    }
}

EmailBox::~EmailBox()
{
    // A box dropped while open is left as a crash leaves it: files closed, lock file in place.
    closeHandles();
}

// ---------------------------------------------------------------------------------------- opening

namespace {

QList<EmailPtr> emailsOf(const BoxIndex &index)
{
    QList<EmailPtr> emails;
    emails.reserve(qsizetype(index.size()));
    for (const auto &[key, entry] : index) {
        if (const EmailPtr *email = entry->value.recordAs<EmailPtr>(); email && *email)
            emails.append(*email);
    }
    return emails;
}

} // namespace

QCoro::Task<> EmailBox::open()
{
    auto self = shared_from_this();

    // Step 2: the directory.
    if (!QDir().mkpath(m_paths.directory))
        throw BoxError(QStringLiteral("Could not create the directory %1.").arg(m_paths.directory));

    // Step 5, taken first: nothing in the directory is touched (a leftover compaction file deleted or
    // restored, a torn tail truncated) before this process owns the box.
    m_lock = LockFile::acquire(m_paths.lock);

    try {
        // Step 3: choose the box file. A symbolic link or any other kind of file in the box file's
        // place is refused before anything in the directory is touched.
        struct stat box;
        const bool boxExists = ::lstat(native(m_paths.box).constData(), &box) == 0;
        if (boxExists && S_ISLNK(box.st_mode))
            throw BoxError(QStringLiteral("%1 is not a box file: it is a symbolic link.").arg(m_paths.box));
        if (boxExists && !S_ISREG(box.st_mode))
            throw BoxError(QStringLiteral("%1 is not a box file: it is not a regular file.").arg(m_paths.box));
        // Only a regular file is a compaction file; anything else of that name is left alone.
        struct stat compaction;
        const bool compactionExists = ::lstat(native(m_paths.compaction).constData(), &compaction) == 0;
        const bool compactionFile = compactionExists && S_ISREG(compaction.st_mode);
        if (compactionExists && !compactionFile)
            qWarning().noquote() << QStringLiteral("Ignoring %1: it is not a regular file.").arg(m_paths.compaction);
        if (boxExists) {
            if (compactionFile && !QFile::remove(m_paths.compaction))
                qWarning().noquote() << QStringLiteral("Could not delete the leftover %1.").arg(m_paths.compaction);
        } else if (compactionFile) {
            qInfo("Restoring compacted file.");
            if (::rename(native(m_paths.compaction).constData(), native(m_paths.box).constData()) != 0)
                throw BoxError(QStringLiteral("Could not restore %1: %2").arg(m_paths.compaction, systemError(errno)));
        } else {
            const int fd = ::open(native(m_paths.box).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0)
                throw BoxError(QStringLiteral("Could not create the box file %1: %2").arg(m_paths.box, systemError(errno)));
            ::close(fd);
        }

        // Step 4: the read and write handles, both on the one regular file that the name holds (the
        // write handle is the one a repair truncates).
        m_writePosition = reopenHandles(nullptr);
        m_frames = std::make_shared<FrameReader>(m_readFd, m_paths.box, m_registry);
    } catch (...) {
        closeHandles();
        releaseLock();
        throw;
    }

    // Step 6: read and index every frame, on a worker thread: the UI thread only takes over the
    // finished index, in one move. Each stored record is linked to this box there, and its received
    // date is read once, so that the list can sort and group the whole mailbox without parsing a date
    // on the UI thread. Nothing else can see the records until the index is handed over.
    try {
        struct Reading
        {
            LoadResult result;
            QList<EmailPtr> emails;
            std::exception_ptr failure;
        };
        const quint64 token = m_token;
        const int fd = m_readFd;
        std::shared_ptr<const TypeRegistry> registry = m_registry;
        std::shared_ptr<FrameReader> frames = m_frames;
        // Handed over by pointer: a future hands its result out by copy.
        auto read = [token, fd, registry, frames]() {
            auto reading = std::make_shared<Reading>();
            try {
                // Each record is decoded with only what the list shows: its details are checked and
                // stay in the file, so memory never holds, nor ever builds, the bodies of the box.
                LoadOptions options;
                options.summariesOnly = true;
                options.chunkSize = 1 << 20;
                options.decodeThreads = decodeThreads();
                // Each batch of frames shares the texts that repeat (senders, tags) among its records.
                const auto hookForBatch = [token, &frames]() -> BoxLoader::FrameHook {
                    return [token, frames, shared = std::make_shared<SharedTexts>()](const BoxKey &key, BoxValue &value,
                                                                                    qint64 offset, quint32 length) {
                        linkRecord(token, value);
                        // (Its received date was read with its texts, here on the worker.)
                        if (const EmailPtr *email = value.recordAs<EmailPtr>(); email && *email) {
                            shared->share(**email, key);
                            (*email)->keepDetailsIn(frames, offset, length);
                        }
                    };
                };
                // The list of records as emails() hands it out, taken here rather than by the UI thread: a
                // part for each range of keys, joined in key order.
                std::vector<std::shared_ptr<QList<EmailPtr>>> parts;
                const auto listPart = [&parts]() -> BoxLoader::IndexHook {
                    auto part = parts.emplace_back(std::make_shared<QList<EmailPtr>>());
                    return [part](const BoxKey &, const BoxEntry &entry) {
                        if (const EmailPtr *email = entry.value.recordAs<EmailPtr>(); email && *email)
                            part->append(*email);
                    };
                };
                reading->result = BoxLoader::loadFileInParallel(fd, *registry, hookForBatch, options, listPart);
                qsizetype listed = 0;
                for (const auto &part : parts)
                    listed += part->size();
                reading->emails.reserve(listed);
                for (const auto &part : parts)
                    reading->emails.append(std::move(*part));
                parts.clear();
            } catch (...) {
                reading->failure = std::current_exception();
            }
            return reading;
        };
        QFuture<std::shared_ptr<Reading>> future = QtConcurrent::run(std::move(read));
        const std::shared_ptr<Reading> reading = co_await future;
        if (reading->failure)
            std::rethrow_exception(reading->failure);
#if defined(__GLIBC__)
        // What the decoding used and gave back (frames, batches, the workers' scratch) goes back to the
        // system, rather than staying in the workers' heaps beside the records. (Off this thread: it
        // walks every heap.)
        QThreadPool::globalInstance()->start([] { ::malloc_trim(0); });
#endif
        LoadResult result = std::move(reading->result);
        if (m_damageCheck && (result.hasBadTail() || !result.skipped.empty()))
            m_damageCheck(m_paths.box, result);
        // A frame with a good checksum that does not decode (written by a program that knew more, or
        // less, than this one) is passed over; every other record stays readable. The file keeps it
        // until the next compaction.
        for (const SkippedFrame &skipped : result.skipped)
            qWarning().noquote() << QStringLiteral("Skipping an undecodable frame of %1 bytes at offset %2 of %3: %4")
                                        .arg(skipped.length)
                                        .arg(skipped.offset)
                                        .arg(m_paths.box, skipped.message);
        // Step 7: drop everything from the first bad frame on.
        if (result.hasBadTail()) {
            qInfo("Recovering corrupted box.");
            if (::ftruncate(m_writeFd, result.validLength) != 0)
                throw BoxError(QStringLiteral("Could not repair the box file %1: %2").arg(m_paths.box, systemError(errno)));
            m_writePosition = result.validLength;
        }
        m_index = std::move(result.index);
        m_emails = std::move(reading->emails);
        m_deletedEntries = result.deletedEntries;
        m_open = true;
    } catch (...) {
        // A failing read or repair: the file is left as it is. (Records read so far die with the
        // reader's index.)
        closeHandles();
        releaseLock();
        throw;
    }
}

void EmailBox::closeHandles()
{
    if (m_readFd >= 0)
        ::close(m_readFd);
    if (m_writeFd >= 0)
        ::close(m_writeFd);
    m_readFd = m_writeFd = -1;
}

qint64 EmailBox::reopenHandles(const struct stat *expected)
{
    auto refuse = [this](const ownfile::Opened &opened, const QString &purpose) {
        if (opened.symlink)
            throw BoxError(QStringLiteral("%1 is not a box file: it is a symbolic link.").arg(m_paths.box));
        if (opened.notRegular)
            throw BoxError(QStringLiteral("%1 is not a box file: it is not a regular file.").arg(m_paths.box));
        throw BoxError(QStringLiteral("Could not open the box file %1%2: %3").arg(m_paths.box, purpose, systemError(opened.error)));
    };
    const ownfile::Opened reading = ownfile::openRegular(m_paths.box, O_RDONLY);
    if (!reading.ok())
        refuse(reading, QString());
    m_readFd = reading.fd;
    const ownfile::Opened writing = ownfile::openRegular(m_paths.box, O_WRONLY | O_APPEND);
    if (!writing.ok())
        refuse(writing, QStringLiteral(" for writing"));
    m_writeFd = writing.fd;
    const auto same = [](const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; };
    if (!same(reading.info, writing.info) || (expected && !same(reading.info, *expected)))
        throw BoxError(QStringLiteral("The box file %1 was replaced while it was being opened.").arg(m_paths.box));
    return reading.info.st_size;
}

void EmailBox::releaseLock()
{
    if (m_lock) {
        m_lock->deleteAndRelease();
        m_lock.reset();
    }
}

void EmailBox::checkOpen() const
{
    if (!m_open)
        throw BoxError(QStringLiteral("Box has already been closed."));
}

// ------------------------------------------------------------------------------------------ reads

qsizetype EmailBox::size() const
{
    checkOpen();
    return qsizetype(m_index.size());
}

bool EmailBox::containsKey(const BoxKey &key) const
{
    checkOpen();
    return m_index.find(key) != m_index.end();
}

std::optional<BoxValue> EmailBox::get(const BoxKey &key) const
{
    checkOpen();
    const auto it = m_index.find(key);
    if (it == m_index.end())
        return std::nullopt;
    return it->second->value;
}

EmailPtr EmailBox::getEmail(const BoxKey &key) const
{
    checkOpen();
    const auto it = m_index.find(key);
    if (it == m_index.end())
        return nullptr;
    const EmailPtr *email = it->second->value.recordAs<EmailPtr>();
    return email ? *email : nullptr;
}

QList<EmailPtr> EmailBox::emails() const
{
    checkOpen();
    if (!m_emails)
        m_emails = emailsOf(m_index);
    return *m_emails;
}

std::vector<BoxKey> EmailBox::keys() const
{
    checkOpen();
    std::vector<BoxKey> keys;
    keys.reserve(m_index.size());
    for (const auto &[key, entry] : m_index)
        keys.push_back(key);
    return keys;
}

void EmailBox::forEach(const std::function<void(const BoxKey &, const BoxEntry &)> &visit) const
{
    checkOpen();
    for (const auto &[key, entry] : m_index)
        visit(key, *entry);
}

bool EmailBox::forEachAfter(std::optional<BoxKey> &cursor, qsizetype count,
                            const std::function<void(const BoxKey &, const BoxEntry &)> &visit) const
{
    checkOpen();
    auto it = cursor ? m_index.upper_bound(*cursor) : m_index.begin();
    for (; it != m_index.end() && count > 0; ++it, --count) {
        visit(it->first, *it->second);
        cursor = it->first;
    }
    return it != m_index.end();
}

std::optional<std::pair<qint64, quint32>> EmailBox::frameLocation(const BoxKey &key) const
{
    const auto it = m_index.find(key);
    if (it == m_index.end() || it->second->offset < 0)
        return std::nullopt;
    return std::make_pair(it->second->offset, it->second->length);
}

// ----------------------------------------------------------------------------------------- writes

QCoro::Task<> EmailBox::put(BoxKey key, BoxValue value)
{
    std::vector<std::pair<BoxKey, std::optional<BoxValue>>> frames;
    frames.emplace_back(std::move(key), std::move(value));
    return write(std::move(frames));
}

QCoro::Task<> EmailBox::putAll(std::vector<std::pair<BoxKey, BoxValue>> entries)
{
    std::vector<std::pair<BoxKey, std::optional<BoxValue>>> frames;
    frames.reserve(entries.size());
    for (auto &[key, value] : entries)
        frames.emplace_back(std::move(key), std::move(value));
    return write(std::move(frames));
}

QCoro::Task<> EmailBox::remove(BoxKey key)
{
    std::vector<std::pair<BoxKey, std::optional<BoxValue>>> frames;
    frames.emplace_back(std::move(key), std::nullopt);
    return write(std::move(frames));
}

QCoro::Task<> EmailBox::removeAll(std::vector<BoxKey> keys)
{
    std::vector<std::pair<BoxKey, std::optional<BoxValue>>> frames;
    frames.reserve(keys.size());
    for (BoxKey &key : keys)
        frames.emplace_back(std::move(key), std::nullopt);
    return write(std::move(frames));
}

void EmailBox::checkLink(const BoxKey &key, const BoxValue &value) const
{
    const Email *email = emailOf(value);
    if (!email || email->boxToken == 0)
        return;
    if (email->boxToken != m_token)
        throw BoxError(QStringLiteral("The same Email instance cannot be stored in two different boxes."));
    // A record linked here is the live value of exactly one key.
    const auto it = m_index.find(key);
    if (it != m_index.end() && emailOf(it->second->value) == email)
        return;
    // Only to name the other key in the error: a record is never looked up this way.
    QString linkedKey;
    for (const auto &[other, entry] : m_index) {
        if (emailOf(entry->value) == email) {
            linkedKey = other.toString();
            break;
        }
    }
    throw BoxError(QStringLiteral("The same Email instance cannot be stored with two different keys (\"%1\" and \"%2\").")
                       .arg(linkedKey, key.toString()));
}

bool EmailBox::holds(const Email &email) const
{
    return email.boxToken == m_token;
}

void EmailBox::link(const BoxKey &, const BoxValue &value)
{
    linkRecord(m_token, value);
}

void EmailBox::unlinkIfGone(const BoxKey &key, const BoxValue &value)
{
    const EmailPtr *email = value.recordAs<EmailPtr>();
    if (!email || !*email || (*email)->boxToken != m_token)
        return;
    const auto it = m_index.find(key);
    if (it != m_index.end()) {
        const EmailPtr *current = it->second->value.recordAs<EmailPtr>();
        if (current && *current == *email)
            return; // still the live instance (a record written back)
    }
    (*email)->boxToken = 0;
}

QCoro::Task<> EmailBox::write(std::vector<std::pair<BoxKey, std::optional<BoxValue>>> frames)
{
    auto self = shared_from_this();
    checkOpen();
    if (!m_damage.isEmpty())
        throw BoxError(m_damage);

    // Step 1: build the frames, all in one buffer. Anything that cannot be written fails here, before
    // the index changes: a key too long, a value of no registered type, a record linked elsewhere.
    auto write = std::make_shared<PendingWrite>();
    QByteArray buffer;
    buffer.reserve(4096);
    std::vector<std::size_t> kept;
    std::vector<email::EmailDetailsPtr> encoded;
    std::set<BoxKey> deleting;
    std::map<const Email *, QString> linking;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const BoxKey &key = frames[i].first;
        const std::optional<BoxValue> &value = frames[i].second;
        if (!value) {
            // Deletions only for keys that are stored.
            if (m_index.find(key) == m_index.end() || !deleting.insert(key).second)
                continue;
        } else {
            deleting.erase(key);
            checkLink(key, *value);
            if (const Email *email = emailOf(*value)) {
                const auto [it, fresh] = linking.emplace(email, key.toString());
                if (!fresh && it->second != key.toString())
                    throw BoxError(QStringLiteral("The same Email instance cannot be stored with two different keys (\"%1\" and \"%2\").")
                                       .arg(it->second, key.toString()));
            }
        }
        // A stored record's details are read back from its live frame here, before the index changes:
        // a record is never written without them, and one that cannot be read fails the write.
        const Email *email = value ? emailOf(*value) : nullptr;
        email::EmailDetailsPtr details = email ? email->details() : nullptr;
        write->frameLengths.push_back(appendFrame(buffer, key, value ? &*value : nullptr, *m_registry));
        kept.push_back(i);
        encoded.push_back(std::move(details));
    }
    if (kept.empty())
        co_return;

    // Step 2: the index changes at once, remembering each key's previous entry.
    write->serial = ++m_nextSerial;
    m_emails.reset();
    for (std::size_t n = 0; n < kept.size(); ++n) {
        auto &[key, value] = frames[kept[n]];
        auto it = m_index.find(key);
        Change change{key, it != m_index.end() ? it->second : nullptr, nullptr, false, std::move(encoded[n])};
        if (value) {
            change.current = std::make_shared<BoxEntry>(BoxEntry{std::move(*value), -1, write->frameLengths[n]});
            if (it != m_index.end())
                it->second = change.current;
            else
                m_index.emplace(key, change.current);
            link(key, change.current->value);
        } else {
            m_index.erase(it);
        }
        if (change.previous) {
            ++m_deletedEntries;
            change.counted = true;
            unlinkIfGone(key, change.previous->value);
        }
        write->changes.push_back(std::move(change));
    }
    m_pending.push_back(write);

    // Steps 3 to 5: one append, in turn.
    std::exception_ptr failure;
    {
        AsyncQueue::Turn turn = co_await m_queue.acquire();
        try {
            appendToFile(buffer);
            qint64 position = m_writePosition;
            std::lock_guard details(Email::detailsMutex());
            for (std::size_t n = 0; n < write->changes.size(); ++n) {
                const Change &change = write->changes[n];
                if (change.current) {
                    change.current->offset = position;
                    // The record's details are on disk now: memory keeps them only while they are
                    // used, unless they changed after they were encoded.
                    if (const EmailPtr *email = change.current->value.recordAs<EmailPtr>(); email && *email)
                        (*email)->keepDetailsIn(m_frames, position, write->frameLengths[n], change.written.get());
                }
                position += write->frameLengths[n];
            }
            m_writePosition = position;
        } catch (...) {
            failure = std::current_exception();
            rollBack(*write);
        }
        m_pending.remove(write);
        if (!failure) {
            // Told inside the turn, so that the marker they read is the one of this write.
            tellObservers([&](BoxObserver &observer) {
                std::vector<BoxObserver::Change> changes;
                changes.reserve(write->changes.size());
                for (const Change &change : write->changes) {
                    const EmailPtr *email = change.current ? change.current->value.recordAs<EmailPtr>() : nullptr;
                    changes.push_back({change.key, email ? *email : nullptr});
                }
                observer.boxWritten(*this, changes);
            });
        }
    }
    if (failure)
        std::rethrow_exception(failure);

    // Step 6: the compaction rule. A failed compaction loses nothing (the box file is left as it
    // was) and does not fail the write, which is on disk.
    if (m_open && shouldCompact(m_deletedEntries, qint64(m_index.size()))) {
        try {
            co_await compact();
        } catch (const BoxError &error) {
            qWarning().noquote() << error.message();
        }
    }
}

void EmailBox::appendToFile(const QByteArray &bytes)
{
    if (m_writeFd < 0)
        throw BoxError(QStringLiteral("Could not write to the box file %1: it is not open.").arg(m_paths.box));
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(m_writeFd, data, std::size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            // Take back whatever part of the buffer reached the file, so the next write starts at
            // the write position and no torn frame is left between good ones.
            if (::ftruncate(m_writeFd, m_writePosition) != 0) {
                m_damage = QStringLiteral("The box file %1 could not be restored after a failed write (%2); "
                                          "reopen the box to repair it.")
                               .arg(m_paths.box, systemError(errno));
            }
            throw BoxError(QStringLiteral("Could not write to the box file %1: %2").arg(m_paths.box, systemError(error)));
        }
        data += n;
        left -= n;
    }
}

void EmailBox::rollBack(const PendingWrite &write)
{
    for (auto change = write.changes.rbegin(); change != write.changes.rend(); ++change) {
        // A key that a later pending write also touched keeps that write's entry.
        const bool touchedLater = std::any_of(m_pending.begin(), m_pending.end(), [&](const auto &other) {
            return other->serial > write.serial
                && std::any_of(other->changes.begin(), other->changes.end(),
                               [&](const Change &c) { return c.key == change->key; });
        });
        if (touchedLater)
            continue;
        m_emails.reset();
        const auto it = m_index.find(change->key);
        const EntryPtr dropped = it != m_index.end() ? it->second : nullptr;
        if (change->previous) {
            m_index[change->key] = change->previous;
            link(change->key, change->previous->value);
        } else if (it != m_index.end()) {
            m_index.erase(it);
        }
        if (change->counted)
            --m_deletedEntries;
        if (dropped && dropped != change->previous)
            unlinkIfGone(change->key, dropped->value);
    }
}

// ------------------------------------------------------------------------------------- compaction

bool EmailBox::shouldCompact(qint64 deletedEntries, qint64 liveKeys)
{
    if (deletedEntries <= 60)
        return false;
    return liveKeys == 0 || double(deletedEntries) / double(liveKeys) > 0.15;
}

QCoro::Task<> EmailBox::compact()
{
    auto self = shared_from_this();
    checkOpen();
    if (m_compacting)
        co_return;
    m_compacting = true;
    std::exception_ptr failure;
    try {
        co_await runCompaction();
    } catch (...) {
        failure = std::current_exception();
    }
    m_compacting = false;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> EmailBox::runCompaction()
{
    // Exclusive use of the file: running writes finish first, later ones wait.
    AsyncQueue::Turn turn = co_await m_queue.acquire();
    if (!m_open)
        co_return;

    // Step 1: the frames to keep, by offset. Besides the live entries, the entries that a pending
    // write will restore if it fails are kept too, so that a rollback never points into the old file.
    std::vector<EntryPtr> keep;
    std::set<const BoxEntry *> seen;
    qint64 live = 0;
    for (const auto &[key, entry] : m_index) {
        if (entry->offset >= 0 && seen.insert(entry.get()).second) {
            keep.push_back(entry);
            ++live;
        }
    }
    for (const auto &pending : m_pending) {
        for (const Change &change : pending->changes) {
            if (change.previous && change.previous->offset >= 0 && seen.insert(change.previous.get()).second)
                keep.push_back(change.previous);
        }
    }
    std::sort(keep.begin(), keep.end(), [](const EntryPtr &a, const EntryPtr &b) { return a->offset < b->offset; });
    std::vector<std::pair<qint64, quint32>> frames;
    frames.reserve(keep.size());
    for (const EntryPtr &entry : keep)
        frames.emplace_back(entry->offset, entry->length);

    // Step 2: copy the bytes, on a worker.
    struct stat boxBefore;
    if (::fstat(m_readFd, &boxBefore) != 0)
        throw BoxError(QStringLiteral("Could not compact box: %1").arg(systemError(errno)));
    const int source = m_readFd;
    const QString target = m_paths.compaction;
    auto copy = [source, target, frames]() { return copyFrames(source, target, frames); };
    QFuture<CopyOutcome> copying = QtConcurrent::run(std::move(copy));
    // Compaction always gives way to the event loop, however quick the copy: it never completes
    // inside the call that started it, and writes started meanwhile wait behind it.
    co_await NextTurn{};
    const CopyOutcome copied = co_await copying;
    if (!copied.error.isEmpty())
        throw BoxError(copied.error);

    // Step 3: swap the files, if the compaction file is still the one just written.
    closeHandles();
    const QByteArray compactionPath = native(m_paths.compaction);
    const bool stillOurs = ownfile::pathNames(compactionPath, copied.written);
    if (!stillOurs || ::rename(compactionPath.constData(), native(m_paths.box).constData()) != 0) {
        const QString why = stillOurs ? systemError(errno) : QStringLiteral("%1 was replaced while it was written").arg(m_paths.compaction);
        if (stillOurs)
            ::unlink(compactionPath.constData());
        try {
            reopenHandles(&boxBefore);
        } catch (const BoxError &error) {
            closeHandles();
            m_damage = error.message();
        }
        throw BoxError(QStringLiteral("Could not compact box: %1").arg(why));
    }
    syncDirectory(m_paths.directory);

    // Step 4: new offsets, consecutive from 0.
    qint64 position = 0;
    for (const EntryPtr &entry : keep) {
        entry->offset = position;
        position += entry->length;
    }
    m_writePosition = position;
    m_deletedEntries = qint64(keep.size()) - live;
    ++m_compactions;

    try {
        reopenHandles(&copied.written);
        // The kept records read from the new file; a record left behind (deleted, but maybe still
        // shown) keeps reading the old one through the reader it has.
        auto frames = std::make_shared<FrameReader>(m_readFd, m_paths.box, m_registry);
        std::shared_ptr<const FrameReader> previous = std::move(m_frames);
        {
            std::lock_guard details(Email::detailsMutex());
            for (const EntryPtr &entry : keep) {
                if (const EmailPtr *email = entry->value.recordAs<EmailPtr>(); email && *email)
                    (*email)->moveFrame(frames, entry->offset, entry->length);
            }
        }
        m_frames = std::move(frames);
        // Unless a record left behind still reads through it, the old file's reader holds the last
        // handle on the old file, which the rename unlinked: closing it makes the file system free
        // all of that file's blocks, which takes a while for a large box, so it is closed on a worker.
        QThreadPool::globalInstance()->start([previous = std::move(previous)]() mutable { previous.reset(); });
    } catch (const BoxError &error) {
        closeHandles();
        m_damage = QStringLiteral("The box file %1 could not be reopened after compaction: %2").arg(m_paths.box, error.message());
        throw BoxError(m_damage);
    }
    tellObservers([&](BoxObserver &observer) { observer.boxCompacted(*this); });
}

// ---------------------------------------------------------------------------------------- closing

QCoro::Task<> EmailBox::close()
{
    auto self = shared_from_this();
    if (!m_open)
        co_return;
    m_open = false;
    if (m_onClosed)
        m_onClosed(this);
    // Pending writes (and a running compaction) finish first.
    AsyncQueue::Turn turn = co_await m_queue.acquire();
    closeHandles();
    releaseLock();
    for (auto &[key, entry] : m_index) {
        if (const EmailPtr *email = entry->value.recordAs<EmailPtr>(); email && *email && (*email)->boxToken == m_token) {
            (*email)->boxToken = 0;
        }
    }
    m_index.clear();
    m_emails.reset();
}

} // namespace tovira::store
