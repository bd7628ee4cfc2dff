#pragma once

#include <QString>

#include <memory>

#include <sys/types.h>

namespace tovira::store {

// The exclusive lock of an open box, held on `<name>.lock` (flock, so it ends with the process).
//
// Taking it: open or create the file without following a symbolic link, check that what was opened
// is a regular file, lock it without waiting, then check that the path still names the locked file
// (a closing owner deletes it while it holds the lock; a lock on a deleted file protects nothing, so
// the opener tries again), then empty it. A symbolic link, a directory, a FIFO or any other kind of
// file under that name is refused with a clear error and left as it is.
// Releasing it on close: delete the path first (only while it still names the file we locked), then
// unlock, so that no one can lock the old file in between and be left holding a lock on a file that
// is gone.
class LockFile
{
public:
    // Throws BoxError with a clear text when another process holds the lock, the file cannot be
    // created, or the name is taken by something that is not a regular file.
    static std::unique_ptr<LockFile> acquire(const QString &path);
    ~LockFile(); // unlocks, leaving the file (as a crash would)

    void deleteAndRelease();
    const QString &path() const { return m_path; }

private:
    LockFile(int fd, QString path, dev_t device, ino_t inode)
        : m_fd(fd), m_path(std::move(path)), m_device(device), m_inode(inode)
    {
    }
    int m_fd = -1;
    QString m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

} // namespace tovira::store
