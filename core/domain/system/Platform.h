#pragma once

namespace tovira::system {

// True on desktop operating systems, where the window, tray and notification services exist.
bool isDesktopPlatform();

// Tests of the narrow/mobile behaviour can pretend to run elsewhere.
void setDesktopPlatformOverride(bool desktop);
void clearDesktopPlatformOverride();

} // namespace tovira::system
