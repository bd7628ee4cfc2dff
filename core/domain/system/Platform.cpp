/*
 * Answers from a process-wide override if one is set, otherwise from the operating system the code
 * was compiled for.
 */
#include "Platform.h"

#include <QtGlobal>

#include <optional>

namespace tovira::system {

namespace {
std::optional<bool> &override_()
{
    static std::optional<bool> value;
    return value;
}
} // namespace

bool isDesktopPlatform()
{
    // Tests whether an override exists, not its value: an override of false still wins on Linux.
    if (override_())
        return *override_();
#if defined(Q_OS_LINUX) || defined(Q_OS_MACOS) || defined(Q_OS_WIN) || defined(Q_OS_FREEBSD)
    return true;
#else
    return false;
#endif
}

void setDesktopPlatformOverride(bool desktop)
{
    override_() = desktop;
}

void clearDesktopPlatformOverride()
{
    override_().reset();
}

} // namespace tovira::system
