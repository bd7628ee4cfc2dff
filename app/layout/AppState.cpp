/*
 * Gives QML the theme and prepares the desktop window. No theme value is held here: reads and
 * changes go to ThemeState, whose signal is passed on, so bindings refresh whichever caller
 * changed it.
 */
#include "AppState.h"

#include "domain/system/Platform.h"
#include "platform/Notifications.h"
#include "platform/PlatformRegistry.h"
#include "theme/ThemeState.h"
#include "utils/WindowSize.h"

namespace tovira::layout {

AppState::AppState()
{
    connect(&theme::ThemeState::instance(), &theme::ThemeState::isLightThemeChanged, this,
            &AppState::isLightThemeChanged);
}

bool AppState::isLightTheme() const
{
    return theme::ThemeState::instance().isLightTheme();
}

void AppState::changeTheme()
{
    theme::ThemeState::instance().changeTheme();
}

void AppState::initAsyncState(bool isLoggedIn)
{
    // Off the desktop, neither the window size nor notifications are touched.
    if (!system::isDesktopPlatform())
        return;
    if (isLoggedIn)
        utils::setWindowSize(1400, 900);
    else
        utils::setWindowSize(400, 600);
    platform::PlatformRegistry::notifications().initialize(QStringLiteral("Tovira"));
}

} // namespace tovira::layout
