#include "OwnFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tovira::store::ownfile {

Opened openRegular(const QString &path, int flags, mode_t mode)
{
    Opened opened;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0) {
        opened.error = errno;
        // Say what stands there when it is not a regular file (a link, which O_NOFOLLOW refuses with
        // ELOOP; a directory; a FIFO without a reader, ENXIO), rather than the bare system error.
        struct stat named;
        if (::lstat(native.constData(), &named) == 0) {
            opened.symlink = S_ISLNK(named.st_mode);
            opened.notRegular = !opened.symlink && !S_ISREG(named.st_mode);
        }
        return opened;
    }
    if (::fstat(fd, &opened.info) != 0 || !S_ISREG(opened.info.st_mode)) {
        opened.notRegular = true;
        ::close(fd);
        return opened;
    }
    opened.fd = fd;
    return opened;
}

bool pathNames(const QByteArray &path, const struct stat &file)
{
    struct stat named;
    return ::lstat(path.constData(), &named) == 0 && S_ISREG(named.st_mode) && named.st_dev == file.st_dev
        && named.st_ino == file.st_ino;
}

bool isSymlink(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

} // namespace tovira::store::ownfile
