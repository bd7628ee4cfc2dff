#pragma once

#include "HostPlugins.h"

namespace tovira::platform {

// Where the application finds the host's plug-ins. Unit tests install fakes the same way.
// Missing plug-ins are replaced by stand-ins that do nothing, so a caller never checks for null.
class PlatformRegistry
{
public:
    static void install(const HostPlugins &plugins);
    static void reset();

    static WindowControl &windowControl();
    static Tray &tray();
    static Notifications &notifications();
    static FileDialogs &fileDialogs();
    static DocumentsDirectory &documentsDirectory();
    static Preferences &preferences();
    static SecureStore &secureStore();
    static UrlOpener &urlOpener();

    static bool hasWindowControl();
    static bool hasTray();
};

} // namespace tovira::platform
