#pragma once

#include "QtDocumentsDirectory.h"
#include "QtFileDialogs.h"
#include "QtNotifications.h"
#include "QtPreferences.h"
#include "QtSecureStore.h"
#include "QtTray.h"
#include "QtUrlOpener.h"
#include "QtWindowControl.h"
#include "platform/HostPlugins.h"

// Every desktop plug-in the host implements, owned for the life of the process.
class HostPluginSet
{
public:
    const tovira::platform::HostPlugins &table();

    QtWindowControl windowControl;
    QtTray tray;
    QtNotifications notifications;
    QtFileDialogs fileDialogs;
    QtDocumentsDirectory documentsDirectory;
    QtPreferences preferences;
    QtSecureStore secureStore;
    QtUrlOpener urlOpener;

private:
    tovira::platform::HostPlugins m_table;
};
