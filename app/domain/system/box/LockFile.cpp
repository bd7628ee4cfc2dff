/*
 * Takes and gives up an exclusive flock on a named file. A lock counts only if the path still
 * leads to the very file that was locked, so taking it is a loop of open, lock and compare that
 * starts afresh when the file was swapped.
 */
#include "LockFile.h"

#include "BoxError.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovira::store {

std::unique_ptr<LockFile> LockFile::acquire(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
        if (fd < 0) {
            const int error = errno;
            throw BoxError(QStringLiteral("Could not open the lock file %1: %2")
                               .arg(path, QString::fromLocal8Bit(std::strerror(error))));
        }
        int locked;
        do {
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            // Saved first, because close may overwrite errno.
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                throw BoxError(QStringLiteral("The box is already open in another process (%1 is locked).").arg(path));
            throw BoxError(QStringLiteral("Could not lock %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
        }
        // Device and inode together identify a file. If the holder unlinks it between this open
        // and flock, the lock succeeds on a nameless file; stat then fails or shows another inode,
        // and the next attempt opens or creates the current one.
        struct stat opened, named;
        if (::fstat(fd, &opened) == 0 && ::stat(native.constData(), &named) == 0 && opened.st_dev == named.st_dev
            && opened.st_ino == named.st_ino) {
            if (!S_ISREG(opened.st_mode)) {
                ::close(fd);
                throw BoxError(QStringLiteral("The lock file %1 is not a regular file.").arg(path));
            }
            if (::ftruncate(fd, 0) != 0) {
                // An empty lock file is a courtesy; the lock itself is what counts.
            }
            return std::unique_ptr<LockFile>(new LockFile(fd, path));
        }
        // The file we locked was deleted (or replaced) by its closing owner meanwhile: try again.
        ::close(fd);
    }
    throw BoxError(QStringLiteral("Could not lock %1: it keeps being replaced.").arg(path));
}

LockFile::~LockFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void LockFile::deleteAndRelease()
{
    // A second call does nothing, and the -1 set below also keeps the destructor from closing a
    // descriptor number that may since have been reused.
    if (m_fd < 0)
        return;
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
}

} // namespace tovira::store
