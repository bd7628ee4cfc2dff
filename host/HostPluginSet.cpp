/*
 * Fills a table of pointers to this object's own plug-in members, so the pointers hold only while
 * the set lives.
 */
#include "HostPluginSet.h"

const tovira::platform::HostPlugins &HostPluginSet::table()
{
    m_table = {
        .windowControl = &windowControl,
        .tray = &tray,
        .notifications = &notifications,
        .fileDialogs = &fileDialogs,
        .documentsDirectory = &documentsDirectory,
        .preferences = &preferences,
        .secureStore = &secureStore,
        .urlOpener = &urlOpener,
    };
    return m_table;
}
