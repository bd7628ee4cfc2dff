// The library's entry point, resolved by name by the host (and by tools) at run time.

#include "AppStartup.h"
#include "platform/HostPlugins.h"
#include "platform/PlatformRegistry.h"

#include <QCoreApplication>
#include <QCoroTask>

extern "C" Q_DECL_EXPORT int tovira_app_main(const tovira::platform::HostPlugins *plugins,
                                             const tovira::platform::LaunchOptions *options)
{
    using namespace tovira;
    if (plugins)
        platform::PlatformRegistry::install(*plugins);

    system::StartupOptions startup;
    if (options) {
        startup.initialRoute = QString::fromUtf8(options->initialRoute ? options->initialRoute : "");
        startup.lightTheme = options->lightTheme;
        startup.measureStart = options->measureStart;
    }
    // Start-up runs on the event loop; a failure ends the process (there is no window to show it in).
    QCoro::connect(system::AppStartup::run(std::move(startup)), QCoreApplication::instance(), [](bool started) {
        // Queued: start-up may fail before the host has entered its event loop.
        if (!started)
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    });
    return 0;
}
