#pragma once

#include "platform/HostPlugins.h"

#include <QLibrary>
#include <QString>

// Finds and loads the application library (libApp.so) and resolves its entry point.
class AppLibrary
{
public:
    // TOVIRA_APP_LIBRARY, else beside the program (the build tree), else where `cmake --install` puts
    // it relative to the program (TOVIRA_INSTALLED_LIBRARY_DIR, normally ../lib/tovira).
    static QString locate();

    bool load();
    QString errorString() const { return m_error; }
    tovira::platform::EntryPoint entryPoint() const { return m_entry; }

private:
    QLibrary m_library;
    tovira::platform::EntryPoint m_entry = nullptr;
    QString m_error;
};
