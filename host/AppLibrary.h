#pragma once

#include "platform/HostPlugins.h"

#include <QLibrary>
#include <QString>
#include <QStringList>

// Finds and loads the application library (App, by the platform's naming libApp.so) and resolves its
// entry point.
class AppLibrary
{
public:
    // Where to look, in order: TOVIRA_APP_LIBRARY alone when set, else beside the program (the build
    // tree), then where `cmake --install` puts it relative to the program (TOVIRA_INSTALLED_LIBRARY_DIR,
    // normally ../lib/tovira).
    static QStringList candidates();

    bool load();
    QString errorString() const { return m_error; }
    tovira::platform::EntryPoint entryPoint() const { return m_entry; }

private:
    QLibrary m_library;
    tovira::platform::EntryPoint m_entry = nullptr;
    QString m_error;
};
