#pragma once

// How the C library's heaps grow. Header-only, so that the host program and the benchmarks' child
// processes, which time what the program does, set the very same thing first in main().

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tovira::utils {

// The heaps grow in steps of 32 MB instead of 128 KB past each request, and serve blocks of up to
// 32 MB themselves.
//
// At start the box's workers build the records of the whole mailbox, about 1 KB a message, each
// worker in a heap of its own: in 128 KB steps a large mailbox grows every heap hundreds of times,
// and each growth changes the process's memory map (an mprotect, or a brk) under the lock that the
// page faults of every other thread then wait for. In 32 MB steps a heap grows a few times. What a
// step reserves and nothing touches costs no resident memory; memory freed at the top of a heap is
// kept up to 32 MB before it goes back to the system, and the box gives it all back once it is open
// (malloc_trim). At 100,000 messages the start is about 40 ms shorter, at 300,000 about 65 ms, for a
// peak a few MB higher.
//
// Setting the step also stops glibc from raising, as large blocks are freed, the size from which a
// request gets a mapping of its own (128 KB at first, up to 32 MB): it is set to those 32 MB here, as
// the rise would take it. Left at 128 KB, every large array of the list (2.4 MB each at 100,000
// messages) was a fresh mapping, faulted in anew and unmapped when it grew: an import in batches of
// 1,000 took 1.7 times as long for a last batch as for a first one, against 1.35 times.
inline void growHeapInLargeSteps()
{
#if defined(__GLIBC__)
    ::mallopt(M_TOP_PAD, 32 << 20);
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}

} // namespace tovira::utils
