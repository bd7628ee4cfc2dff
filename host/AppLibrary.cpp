#include "AppLibrary.h"

#include <QCoreApplication>
#include <QFileInfo>

QString AppLibrary::locate()
{
    const QString fromEnvironment = qEnvironmentVariable("TOVIRA_APP_LIBRARY");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString dir = QCoreApplication::applicationDirPath();
    const QString installed = dir + QStringLiteral("/" TOVIRA_INSTALLED_LIBRARY_DIR "/libApp.so");
    for (const QString &candidate : {dir + QStringLiteral("/libApp.so"), installed}) {
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return dir + QStringLiteral("/libApp.so");
}

bool AppLibrary::load()
{
    m_library.setFileName(locate());
    if (!m_library.load()) {
        m_error = m_library.errorString();
        return false;
    }
    m_entry = reinterpret_cast<tovira::platform::EntryPoint>(m_library.resolve(tovira::platform::EntryPointName));
    if (!m_entry) {
        m_error = QStringLiteral("%1 has no entry point %2")
                      .arg(m_library.fileName(), QString::fromLatin1(tovira::platform::EntryPointName));
        return false;
    }
    return true;
}
