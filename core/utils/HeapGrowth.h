#pragma once

// How the C library's heaps grow. Header-only, so that the host program and the benchmarks' child
// processes, which time what the program does, set the very same thing first in main().

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tovira::utils {

// The heaps grow in steps of 32 MB instead of 128 KB past each request.
//
// At start the box's workers build the records of the whole mailbox, about 1 KB a message, each
// worker in a heap of its own: in 128 KB steps a large mailbox grows every heap hundreds of times,
// and each growth changes the process's memory map (an mprotect, or a brk) under the lock that the
// page faults of every other thread then wait for. In 32 MB steps a heap grows a few times. What a
// step reserves and nothing touches costs no resident memory; memory freed at the top of a heap is
// kept up to 32 MB before it goes back to the system, and the box gives it all back once it is open
// (malloc_trim). At 100,000 messages the start is about 40 ms shorter, at 300,000 about 65 ms, for a
// peak a few MB higher. (Setting the step also fixes glibc's threshold for serving a request by a
// mapping of its own at 128 KB, where it would rise with the large blocks freed.)
inline void growHeapInLargeSteps()
{
#if defined(__GLIBC__)
    ::mallopt(M_TOP_PAD, 32 << 20);
#endif
}

} // namespace tovira::utils
