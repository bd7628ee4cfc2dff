// tovira: owns the process and the desktop services, then hands over to the application library.

#include "AppLibrary.h"
#include "HostPluginSet.h"

#include <QApplication>
#include <QDebug>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tovira"));
    QApplication::setOrganizationName(QStringLiteral("Tovira"));
    QApplication::setDesktopFileName(QStringLiteral("tovira"));
    // The title bar's close button only hides the window; the program ends when the window closes.
    QApplication::setQuitOnLastWindowClosed(true);

    HostPluginSet plugins;
    AppLibrary library;
    if (!library.load()) {
        qCritical().noquote() << "Tovira could not load its application library:" << library.errorString();
        return 1;
    }
    const tovira::platform::LaunchOptions options;
    library.entryPoint()(&plugins.table(), &options);
    return QApplication::exec();
}
