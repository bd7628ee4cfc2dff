/*
 * Moves a box's data file, its compaction file or both to a new directory while holding the old
 * box's lock. The run first inspects both places without changing anything, then takes the lock,
 * creates the directory and moves file by file, renaming where that works and making a synced copy
 * otherwise. A list records how each file travelled, so that a failure can undo the finished steps
 * in reverse. Copied originals are deleted only after the last file has arrived, and the lock file
 * goes last.
 */
#include "BoxRelocation.h"

#include "RenameNoReplace.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace tovira::system {

namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// Reads errno, so it has to be called before another system call can overwrite the value.
QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

enum class Kind { Missing, Regular, Other, Unreadable };

// lstat looks at the link itself, so a symbolic link to a regular file is Other, not Regular.
// ENOENT and ENOTDIR mean that nothing is there; a different error, such as EACCES, gives
// Unreadable, so a box that cannot be examined is not mistaken for no box.
Kind kindOf(const QString &path)
{
    struct stat info;
    if (::lstat(native(path).constData(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Kind::Missing : Kind::Unreadable;
    return S_ISREG(info.st_mode) ? Kind::Regular : Kind::Other;
}

// O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. The mode
// counts only together with O_CREAT, and errno is left for the caller to read.
int openNoFollow(const QString &path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(native(path).constData(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// write may accept fewer bytes than it was given: if 400000 of 1048576 are taken, the next pass
// offers the remaining 648576 from where the first stopped. False leaves the reason in errno.
bool writeAll(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// Copies a regular file to a path that must not exist yet, and syncs the copy. On failure the
// partial copy is removed and the error is in `error`.
bool copyFile(const QString &from, const QString &to, QString &error)
{
    const int source = openNoFollow(from, O_RDONLY);
    if (source < 0) {
        error = QStringLiteral("cannot read %1: %2").arg(from, lastError());
        return false;
    }
    struct stat info;
    // Checked on the open descriptor, so the answer holds for the very file that is read below,
    // even if the path has been given to another file since run looked at it.
    if (::fstat(source, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = QStringLiteral("%1 is not a regular file").arg(from);
        ::close(source);
        return false;
    }
    // O_EXCL fails if the target exists, and this early return does not unlink, so a file somebody
    // else put there survives. Only the permission bits of the source are passed on, and the umask
    // still applies to them.
    const int target = openNoFollow(to, O_WRONLY | O_CREAT | O_EXCL, info.st_mode & 0777);
    if (target < 0) {
        error = QStringLiteral("cannot create %1: %2").arg(to, lastError());
        ::close(source);
        return false;
    }
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(source, buffer.data(), buffer.size());
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = QStringLiteral("cannot read %1: %2").arg(from, lastError());
            ok = false;
            break;
        }
        if (!writeAll(target, buffer.data(), got)) {
            error = QStringLiteral("cannot write %1: %2").arg(to, lastError());
            ok = false;
            break;
        }
    }
    // The original is deleted later on the strength of this copy, so the data must have reached
    // the disk before success is reported.
    if (ok && ::fsync(target) != 0) {
        error = QStringLiteral("cannot write %1: %2").arg(to, lastError());
        ok = false;
    }
    // close can report a late write error, so its result counts too. It stands first in the
    // condition so that the descriptor is closed even after a failure, while the test of ok keeps
    // the earlier message.
    if (::close(target) != 0 && ok) {
        error = QStringLiteral("cannot write %1: %2").arg(to, lastError());
        ok = false;
    }
    ::close(source);
    if (!ok)
        ::unlink(native(to).constData());
    return ok;
}

// The old box's lock, held while its files move so that an older program cannot open it meanwhile.
class OldLock
{
public:
    enum class State { Held, InUse, NotRegular, Error };

    explicit OldLock(const QString &path) : m_path(path)
    {
        // O_NONBLOCK keeps the open from hanging on something like a device; the fstat below then
        // turns away whatever is not a regular file.
        m_fd = openNoFollow(path, O_RDWR | O_CREAT | O_NONBLOCK, 0644);
        if (m_fd < 0) {
            m_state = errno == ELOOP ? State::NotRegular : State::Error;
            m_error = lastError();
            return;
        }
        struct stat info;
        if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            m_state = State::NotRegular;
            return;
        }
        int locked;
        do {
            // LOCK_NB returns at once with EWOULDBLOCK when another holder has the lock, which
            // becomes InUse instead of a start that waits.
            locked = ::flock(m_fd, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            m_state = errno == EWOULDBLOCK ? State::InUse : State::Error;
            m_error = lastError();
            return;
        }
        m_state = State::Held;
    }
    // Closing the descriptor releases the flock, so each return from run after the lock is taken
    // also lets it go.
    ~OldLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OldLock(const OldLock &) = delete;
    OldLock &operator=(const OldLock &) = delete;

    State state() const { return m_state; }
    QString error() const { return m_error; }

    // The box has left this place; its lock file goes too (while it is still held).
    void removeFile()
    {
        ::unlink(native(m_path).constData());
    }

private:
    QString m_path;
    int m_fd = -1;
    State m_state = State::Error;
    QString m_error;
};

struct MovedFile
{
    QString from;
    QString to;
    bool copied = false;
};

} // namespace

BoxRelocation BoxRelocation::run(const QString &oldDirectory, const QString &newDirectory, const QString &boxName)
{
    const QString from = QDir::cleanPath(oldDirectory);
    const QString to = QDir::cleanPath(newDirectory);
    BoxRelocation result;
    result.directory = to;
    // This return and the one for a missing box keep the default outcome, NothingToMove, with the
    // new directory already set and no message.
    if (from == to || from.isEmpty())
        return result;

    const auto finish = [&](Outcome outcome, QString directory, QString message) {
        result.outcome = outcome;
        result.directory = std::move(directory);
        result.message = std::move(message);
        return result;
    };

    const QString oldBox = from + QLatin1Char('/') + boxName + QStringLiteral(".box");
    const QString oldCompaction = from + QLatin1Char('/') + boxName + QStringLiteral(".boxc");
    const QString oldLock = from + QLatin1Char('/') + boxName + QStringLiteral(".lock");
    const Kind boxKind = kindOf(oldBox);
    const Kind compactionKind = kindOf(oldCompaction);
    // A compaction file alone is still worth moving; only when both are missing is there no box.
    if (boxKind == Kind::Missing && compactionKind == Kind::Missing)
        return result;

    for (const auto &[path, kind] : {std::pair{oldBox, boxKind}, std::pair{oldCompaction, compactionKind}}) {
        if (kind == Kind::Other)
            return finish(Outcome::Refused, to,
                          QStringLiteral("The local mail store at %1 is not a regular file (a symbolic link?); it is left "
                                         "where it is and a new store is kept in %2.")
                              .arg(path, to));
        if (kind == Kind::Unreadable)
            return finish(Outcome::Failed, from,
                          QStringLiteral("Could not move the local mail store from %1 to %2: cannot look at %3")
                              .arg(from, to, path));
    }

    for (const QString &suffix : {QStringLiteral(".box"), QStringLiteral(".boxc")}) {
        const QString path = to + QLatin1Char('/') + boxName + suffix;
        // Whatever is found counts as taken, including a dangling symbolic link or a path that
        // cannot be examined.
        if (kindOf(path) != Kind::Missing)
            return finish(Outcome::NewPlaceTaken, to,
                          QStringLiteral("A local mail store is at %1 already; the older one in %2 is left as it is.")
                              .arg(path, from));
    }

    // Opening the lock creates its file when there is none, so this comes after the checks that
    // can end the run without touching the old directory.
    OldLock lock(oldLock);
    switch (lock.state()) {
    case OldLock::State::Held:
        break;
    case OldLock::State::InUse:
        return finish(Outcome::InUse, from,
                      QStringLiteral("The local mail store in %1 is open in another process; it moves to %2 on a later start.")
                          .arg(from, to));
    case OldLock::State::NotRegular:
        return finish(Outcome::Refused, to,
                      QStringLiteral("The lock file %1 is not a regular file (a symbolic link?); the local mail store in "
                                     "%2 is left where it is and a new store is kept in %3.")
                          .arg(oldLock, from, to));
    case OldLock::State::Error:
        return finish(Outcome::Failed, from,
                      QStringLiteral("Could not move the local mail store from %1 to %2: cannot lock %3: %4")
                          .arg(from, to, oldLock, lock.error()));
    }

    if (!QDir().mkpath(to))
        return finish(Outcome::Failed, from,
                      QStringLiteral("Could not move the local mail store from %1: cannot create %2").arg(from, to));
    // The mail cache is the user's own: the data directory is not for other users to read.
    ::chmod(native(to).constData(), 0700);

    std::vector<MovedFile> moved;
    const auto rollBack = [&] {
        // A copied file still has its original, so deleting the copy is enough; a renamed file has
        // to be moved back, again without replacing anything. A file whose copy failed is not in
        // the list, as copyFile removes its own partial target.
        for (auto file = moved.rbegin(); file != moved.rend(); ++file) {
            if (file->copied)
                ::unlink(native(file->to).constData());
            else
                renameNoReplace(native(file->to).constData(), native(file->from).constData());
        }
    };

    for (const auto &[source, kind] : {std::pair{oldBox, boxKind}, std::pair{oldCompaction, compactionKind}}) {
        if (kind == Kind::Missing)
            continue;
        // Keeps the slash and the file name: with from "/a/docs" and to "/b/data",
        // "/a/docs/mail.box" leaves "/mail.box" and becomes "/b/data/mail.box".
        const QString target = to + source.mid(from.size());
        // Never replaces a file that appeared at the new place meanwhile.
        if (renameNoReplace(native(source).constData(), native(target).constData()) == 0) {
            moved.push_back({source, target, false});
            continue;
        }
        // Across file systems, or where hard links are not supported: copy.
        if (errno != EXDEV && errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) {
            // Taken before the roll-back, whose own system calls may change errno.
            const QString error = lastError();
            rollBack();
            return finish(Outcome::Failed, from,
                          QStringLiteral("Could not move the local mail store from %1 to %2: %3").arg(source, target, error));
        }
        QString error;
        if (!copyFile(source, target, error)) {
            rollBack();
            return finish(Outcome::Failed, from,
                          QStringLiteral("Could not move the local mail store from %1 to %2: %3").arg(from, to, error));
        }
        moved.push_back({source, target, true});
    }
    // Every file is in place at the new directory: only now do the old copies go.
    for (const MovedFile &file : moved) {
        if (file.copied)
            ::unlink(native(file.from).constData());
    }
    // Removed while the lock is still held and after the old files have gone; the descriptor
    // itself closes when run returns.
    lock.removeFile();
    return finish(Outcome::Moved, to, QStringLiteral("Moved the local mail store from %1 to %2.").arg(from, to));
}

} // namespace tovira::system
