#pragma once

namespace tovira::system {

// Renames `from` to `to` (native file names) unless `to` exists; atomic where the system has a
// no-replace rename (Linux renameat2, macOS renamex_np), else by a hard link to the new name and an
// unlink of the old, which also never replaces. Returns 0, or -1 with errno set: EEXIST when `to`
// exists, EXDEV when the two names are on different file systems (the caller copies instead).
int renameNoReplace(const char *from, const char *to);

} // namespace tovira::system
