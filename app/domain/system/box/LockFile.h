#pragma once

#include <QString>

#include <memory>

namespace tovira::store {

// The exclusive lock of an open box, held on `<name>.lock` (flock, so it ends with the process).
//
// Taking it: open or create the file, lock it without waiting, then check that the path still names
// the locked file (a closing owner deletes it while it holds the lock; a lock on a deleted file
// protects nothing, so the opener tries again), then empty it.
// Releasing it on close: delete the path first, then unlock, so that no one can lock the old file
// in between and be left holding a lock on a file that is gone.
class LockFile
{
public:
    // Throws BoxError with a clear text when another process holds the lock or the file cannot be
    // created.
    static std::unique_ptr<LockFile> acquire(const QString &path);
    ~LockFile(); // unlocks, leaving the file (as a crash would)

    void deleteAndRelease();
    const QString &path() const { return m_path; }

private:
    LockFile(int fd, QString path) : m_fd(fd), m_path(std::move(path)) {}
    int m_fd = -1;
    QString m_path;
};

} // namespace tovira::store
