#pragma once

#include <QCoroTask>
#include <QString>

namespace tovira::utils {

inline constexpr auto TrayIconAsset = ":/assets/launcher_icons/tovira_32x32.png";

// Sets up the tray icon with its "Show" and "Exit" menu. A left click pops the menu up, a right click
// shows the window. A missing icon asset is a start-up error; a desktop without a tray is not.
QCoro::Task<> initSystemTray();

} // namespace tovira::utils
