// tovira: owns the process and the desktop services, then hands over to the application library.

#include "AppLibrary.h"
#include "HostPluginSet.h"
#include "SingleInstance.h"
#include "utils/HeapGrowth.h"

#include <QApplication>
#include <QDebug>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    // Before anything is allocated: the start builds the whole stored mailbox on several threads.
    tovira::utils::growHeapInLargeSteps();

    tovira::platform::LaunchOptions options;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--measure-start")) {
            options.measureStart = true;
            continue;
        }
        if (!std::strcmp(argv[i], "--version")) {
            std::printf("tovira %s\n", TOVIRA_VERSION);
            return 0;
        }
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::printf("usage: tovira [--version] [--help] [--measure-start]\n\n"
                        "Tovira, a desktop mail client. Starting it while it runs brings its window to the front.\n\n"
                        "  --measure-start  start as usual, print the milliseconds from process start to the\n"
                        "                   first frame that shows message rows as the last line, and exit\n");
            return 0;
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tovira"));
    QApplication::setApplicationVersion(QStringLiteral(TOVIRA_VERSION));
    QApplication::setOrganizationName(QStringLiteral("Tovira"));
    QApplication::setDesktopFileName(QStringLiteral(TOVIRA_DESKTOP_ID));
    // The title bar's close button only hides the window; the program ends when the window closes.
    QApplication::setQuitOnLastWindowClosed(true);

    HostPluginSet plugins;

    // A second start shows the running program's window instead of a second program that could not
    // open the locked mail store.
    SingleInstance instance(SingleInstance::userDirectory(), QStringLiteral("tovira"));
    switch (instance.claim()) {
    case SingleInstance::Role::Activated:
        return 0;
    case SingleInstance::Role::NoAnswer:
        qCritical().noquote() << "Tovira is already running but does not answer:" << instance.errorString();
        return 1;
    case SingleInstance::Role::First:
        if (!instance.errorString().isEmpty())
            qWarning().noquote() << "Tovira cannot tell later starts to show this window:" << instance.errorString();
        QObject::connect(&instance, &SingleInstance::activationRequested, &app,
                         [&plugins] { plugins.windowControl.bringToFront(); });
        break;
    }

    AppLibrary library;
    if (!library.load()) {
        qCritical().noquote() << "Tovira could not load its application library:" << library.errorString();
        return 1;
    }
    library.entryPoint()(&plugins.table(), &options);
    return QApplication::exec();
}
