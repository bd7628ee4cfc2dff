#pragma once

// Memory faulted in before it is used, in one call for a whole range.
//
// The first touch of a fresh page traps into the kernel, which maps it: on the virtual machines this
// program is measured on, about 8.5 microseconds a page (and several threads that fault at once slow
// each other down), while the kernel maps a whole range asked for at once at about 0.7 microseconds
// a page (MADV_POPULATE_WRITE, Linux 5.14: the pages are mapped as a write would map them, and
// nothing is written). Opening a mailbox of 100,000 messages touches some 25,000 fresh pages. Where
// the kernel or the C library does not offer it, nothing is done: the pages are then faulted in as
// they are touched, as always.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__GLIBC__)
#include <cstdlib>
#endif

namespace tovira::utils {

// The whole pages inside a block the caller owns (`bytes` from `data`).
inline void prefault(const void *data, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    constexpr std::uintptr_t Page = 4096;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t from = (start + Page - 1) & ~(Page - 1);
    const std::uintptr_t to = (start + bytes) & ~(Page - 1);
    if (to > from)
        (void)::madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

// The memory that this thread's next allocations, about `bytes` of them, are about to take from the
// C library's heap: faulted in ahead.
//
// glibc serves a request that no freed block fits from the top of the thread's heap, and the
// requests after it from just past it: the memory past a probe block, which is too large for the
// blocks glibc keeps for reuse and too small for a mapping of its own, is where the coming
// allocations go. The probe is given back at once (and merges with the top again). Populating never
// changes what memory holds; a range that reaches past the heap's writable part is populated up to
// there (the call fails for the rest, which is ignored), and it never reaches past the 64 MB-aligned
// mapping that holds each heap of glibc's other threads. At worst some pages are mapped earlier than
// they would have been, or the guess is wrong and the allocations fault as they would have.
inline void prefaultHeapAhead(std::size_t bytes)
{
#if defined(__GLIBC__) && defined(__linux__) && defined(MADV_POPULATE_WRITE) && !defined(__SANITIZE_ADDRESS__) \
    && !defined(__SANITIZE_THREAD__)
    // (A sanitizer's allocator lays its blocks out in its own way: nothing is guessed there.)
    constexpr std::size_t ProbeBytes = 96 << 10; // below the 128 KB at which glibc maps a block of its own
    void *probe = std::malloc(ProbeBytes);
    if (!probe)
        return;
    constexpr std::uintptr_t HeapAlignment = std::uintptr_t(64) << 20;
    const auto at = reinterpret_cast<std::uintptr_t>(probe);
    const std::uintptr_t heapEnd = (at | (HeapAlignment - 1)) + 1;
    prefault(probe, std::min<std::size_t>(bytes, heapEnd - at));
    std::free(probe);
#else
    (void)bytes;
#endif
}

} // namespace tovira::utils
