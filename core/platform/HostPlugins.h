#pragma once

// The table of plug-ins the host hands to the application library at start. The host owns every
// object; the library only borrows them for the life of the process. Any entry may be null, in which
// case the library uses a harmless stand-in.

namespace tovira::platform {

class WindowControl;
class Tray;
class Notifications;
class FileDialogs;
class DocumentsDirectory;
class Preferences;
class SecureStore;
class UrlOpener;

struct HostPlugins
{
    WindowControl *windowControl = nullptr;
    Tray *tray = nullptr;
    Notifications *notifications = nullptr;
    FileDialogs *fileDialogs = nullptr;
    DocumentsDirectory *documentsDirectory = nullptr;
    Preferences *preferences = nullptr;
    SecureStore *secureStore = nullptr;
    UrlOpener *urlOpener = nullptr;
};

// Options the host (or a tool) passes to the entry point.
struct LaunchOptions
{
    // Shows this route first instead of the one the session decides ("" = decide).
    const char *initialRoute = nullptr;
    // Starts with the light theme instead of the dark one.
    bool lightTheme = false;
    // Prints the milliseconds from process start to the first frame that shows message rows, then
    // ends the program (`tovira --measure-start`).
    bool measureStart = false;
};

// Signature of the library's entry point, resolved by name at run time.
using EntryPoint = int (*)(const HostPlugins *plugins, const LaunchOptions *options);
inline constexpr const char *EntryPointName = "tovira_app_main";

} // namespace tovira::platform
