#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

// The box's own files (`<name>.box`, `.lock`, `.boxc`) are opened without following a symbolic link
// and checked to be regular files before anything is read, truncated, renamed or deleted: a link
// planted in the box's directory must never make the store empty or replace a file elsewhere.
namespace tovira::store::ownfile {

struct Opened
{
    int fd = -1;
    int error = 0;           // errno of a failed open
    bool symlink = false;    // the name is a symbolic link (never followed)
    bool notRegular = false; // a directory, FIFO, socket or device stands there (never kept open)
    struct stat info{};      // of the opened file

    bool ok() const { return fd >= 0; }
};

// Opens `path` with `flags` plus O_NOFOLLOW, O_CLOEXEC and O_NONBLOCK (so that a FIFO under that name
// cannot make the open wait), and checks with fstat that it is a regular file.
Opened openRegular(const QString &path, int flags, mode_t mode = 0644);

// True when `path` (a link not followed) names the regular file `file` (same device and inode).
bool pathNames(const QByteArray &path, const struct stat &file);

// True when `path` is a symbolic link.
bool isSymlink(const QString &path);

} // namespace tovira::store::ownfile
