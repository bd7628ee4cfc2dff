#pragma once

// Milliseconds since this process started, as the kernel counts it: the start time in clock ticks
// after boot (10 ms steps on most systems) against the boot-time clock now. Header-only and free of
// Qt, so that a baseline program timed beside the application reads the very same clock without
// loading the application's libraries. Gives -1 where the kernel's figure cannot be read.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace tovira::utils {

inline long long millisecondsSinceProcessStart()
{
#if defined(__linux__)
    // Field 22 of /proc/self/stat. The command name (field 2) is in parentheses and may hold spaces
    // and parentheses, so the fields are counted after its last closing one.
    std::FILE *stat = std::fopen("/proc/self/stat", "re");
    if (!stat)
        return -1;
    char text[1024];
    const std::size_t length = std::fread(text, 1, sizeof text - 1, stat);
    std::fclose(stat);
    text[length] = '\0';
    const char *field = std::strrchr(text, ')');
    if (!field)
        return -1;
    ++field;
    // After the name: field 3 (the state) is the first, so field 22 is the twentieth.
    for (int number = 3; number < 22 && field; ++number)
        field = std::strchr(field + 1, ' ');
    if (!field)
        return -1;
    char *end = nullptr;
    const long long ticks = std::strtoll(field + 1, &end, 10);
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    timespec now{};
    if (end == field + 1 || perSecond <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return -1;
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000 - ticks * 1000 / perSecond;
#else
    return -1;
#endif
}

} // namespace tovira::utils
