/*
 * Tries each candidate path in turn until one loads, then looks up the entry point in it; load()
 * returns true only when both steps succeed. A failure leaves its reason in m_error for
 * errorString().
 */
#include "AppLibrary.h"

#include <QCoreApplication>
#include <QDir>

QStringList AppLibrary::candidates()
{
    const QString fromEnvironment = qEnvironmentVariable("TOVIRA_APP_LIBRARY");
    if (!fromEnvironment.isEmpty())
        return {fromEnvironment};
    // Base names: QLibrary adds the platform's prefix and suffix (libApp.so, libApp.dylib, App.dll).
    const QDir dir(QCoreApplication::applicationDirPath());
    return {dir.filePath(QStringLiteral("App")),
            QDir::cleanPath(dir.filePath(QStringLiteral(TOVIRA_INSTALLED_LIBRARY_DIR "/App")))};
}

bool AppLibrary::load()
{
    QStringList errors;
    for (const QString &candidate : candidates()) {
        m_library.setFileName(candidate);
        if (m_library.load())
            break;
        // Collected per candidate, because the next attempt replaces the library's own error text.
        // If all fail, the message names each reason, joined by "; ".
        errors << m_library.errorString();
    }
    if (!m_library.isLoaded()) {
        m_error = errors.join(QStringLiteral("; "));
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
