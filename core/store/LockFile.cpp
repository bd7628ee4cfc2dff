#include "LockFile.h"

#include "BoxError.h"
#include "OwnFile.h"

#include <QFile>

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
        // A symbolic link in the lock file's place is never followed (locking, and then emptying,
        // the file it points to), and anything but a regular file is refused before it is touched.
        const ownfile::Opened opened = ownfile::openRegular(path, O_WRONLY | O_CREAT);
        if (opened.symlink)
            throw BoxError(QStringLiteral("The lock file %1 is a symbolic link; it must be a regular file.").arg(path));
        if (opened.notRegular)
            throw BoxError(QStringLiteral("The lock file %1 is not a regular file.").arg(path));
        if (!opened.ok())
            throw BoxError(QStringLiteral("Could not open the lock file %1: %2")
                               .arg(path, QString::fromLocal8Bit(std::strerror(opened.error))));
        const int fd = opened.fd;
        int locked;
        do {
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                throw BoxError(QStringLiteral("The box is already open in another process (%1 is locked).").arg(path));
            throw BoxError(QStringLiteral("Could not lock %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
        }
        if (ownfile::pathNames(native, opened.info)) {
            // Emptied only when this name is its one link: a file that is also known by another name
            // is not ours alone, and an empty lock file is a courtesy; the lock itself is what counts.
            if (opened.info.st_nlink == 1 && ::ftruncate(fd, 0) != 0) {
            }
            return std::unique_ptr<LockFile>(new LockFile(fd, path, opened.info.st_dev, opened.info.st_ino));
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
    if (m_fd < 0)
        return;
    // Only the file we locked is deleted: whatever was put under its name meanwhile is left alone.
    const QByteArray native = QFile::encodeName(m_path);
    struct stat ours{};
    ours.st_dev = m_device;
    ours.st_ino = m_inode;
    if (ownfile::pathNames(native, ours))
        ::unlink(native.constData());
    ::close(m_fd);
    m_fd = -1;
}

} // namespace tovira::store
