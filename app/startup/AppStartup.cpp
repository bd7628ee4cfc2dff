#include "AppStartup.h"

#include "domain/system/DiagnosticLog.h"
#include "domain/system/DotEnv.h"
#include "domain/system/Platform.h"
#include "ServicesInitializer.h"
#include "StartMeasure.h"
#include "domain/user/SessionTokenStore.h"
#include "domain/user/UserService.h"
#include "platform/PlatformRegistry.h"
#include "platform/WindowControl.h"
#include "utils/SystemTray.h"
#include "utils/WindowSize.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

namespace tovira::system {

namespace {

QPointer<QQmlApplicationEngine> &engineHolder()
{
    static QPointer<QQmlApplicationEngine> engine;
    return engine;
}

QPointer<QQuickWindow> &windowHolder()
{
    static QPointer<QQuickWindow> window;
    return window;
}

// The window's first cursor is loaded while it is still hidden. Loading one asks the X server about
// its RENDER extension and waits for the answer; asked when the pointer first enters the shown window,
// that answer waits behind the server's work on the first frame (35 ms in one turn under Xvfb), while
// the hidden window's server answers at once. The cursor is cached for the window's life.
void warmPointerCursor(QQuickWindow *window)
{
    window->create();
    window->setCursor(Qt::ArrowCursor);
    window->unsetCursor();
}

QQuickWindow *loadRootView()
{
    AppStartup::releaseRootView();
    auto *engine = new QQmlApplicationEngine(QCoreApplication::instance());
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    engineHolder() = engine;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, engine, &AppStartup::releaseRootView);
    QStringList errors;
    QObject::connect(engine, &QQmlApplicationEngine::warnings, engine, [&errors](const QList<QQmlError> &warnings) {
        for (const QQmlError &warning : warnings)
            errors << warning.toString();
    });
    engine->load(QUrl(AppStartup::rootQmlUrl()));
    QObject::disconnect(engine, &QQmlApplicationEngine::warnings, engine, nullptr);
    auto *window = engine->rootObjects().isEmpty() ? nullptr
                                                   : qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
    if (!window)
        throw StartupError(QStringLiteral("The root view could not be loaded:\n") + errors.join(QLatin1Char('\n')));
    windowHolder() = window;
    return window;
}

} // namespace

std::function<QCoro::Task<bool>()> &AppStartup::signedInCheck()
{
    static std::function<QCoro::Task<bool>()> check = &user::UserService::isSignedInAtStartup;
    return check;
}

std::function<void(bool lightTheme)> &AppStartup::themeStep()
{
    static std::function<void(bool lightTheme)> step;
    return step;
}

QQmlApplicationEngine *AppStartup::engine()
{
    return engineHolder();
}

void AppStartup::releaseRootView()
{
    delete engineHolder().data(); // the QPointers clear themselves
}

QQuickWindow *AppStartup::rootWindow()
{
    return windowHolder();
}

QString AppStartup::configurationPath()
{
    const QString fromEnvironment = qEnvironmentVariable("TOVIRA_ENV_FILE");
    return fromEnvironment.isEmpty() ? QStringLiteral(":/assets/.env") : fromEnvironment;
}

QCoro::Task<bool> AppStartup::run(StartupOptions options)
{
    try {
        co_await runSteps(std::move(options));
        co_return true;
    } catch (const std::exception &error) {
        qCritical().noquote() << "Tovira could not start:" << error.what();
        co_return false;
    }
}

QCoro::Task<> AppStartup::runSteps(StartupOptions options)
{
    // 1. Configuration.
    const QString envPath = configurationPath();
    if (!DotEnv::instance().loadFile(envPath))
        throw StartupError(QStringLiteral("The configuration asset .env is missing or empty (%1).").arg(envPath));

    // The stored session is read from the keyring, on the keyring's thread, while the services
    // start and the root view loads; the user service's first read and the signed-in check of
    // step 5 take the answer.
    user::SessionTokenStore::readAhead();

    // 2. Services, in their fixed order. The mail service's start step begins reading the stored
    // mailbox, on workers, so that the box is decoded while the root view loads.
    co_await ServicesInitializer::initServices();

    // 3. The UI engine and the root window, hidden until it has been sized.
    if (const auto &setTheme = themeStep())
        setTheme(options.lightTheme);
    QQuickWindow *window = loadRootView();
    if (options.measureStart)
        new StartMeasure(window); // owned by the window

    // 4. The desktop window and the tray.
    const bool desktop = isDesktopPlatform();
    if (desktop) {
        auto &windowControl = platform::PlatformRegistry::windowControl();
        windowControl.attach(window);
        windowControl.ensureInitialized();
        co_await utils::initSystemTray();
        utils::prepareWindowAtStartup();
    }

    // 5. The stored session decides the first route.
    const bool isLoggedIn = co_await signedInCheck()();
    user::SessionTokenStore::forgetReadAhead(); // later reads ask the keyring

    // 6. The first window size, already the one of the first route, given to the hidden window: it
    // first shows at this size (a signed-out start shown at the mailbox's size would draw the login
    // page wide for a frame, with two title bars). The root's own request shows and raises it.
    if (desktop) {
        if (isLoggedIn)
            utils::sizeHiddenWindow(1400, 900);
        else
            utils::sizeHiddenWindow(400, 600);
        // The size is applied on the next turn (the window control queues its requests on zero-delay
        // timers, which fire in the order they were started): the first route is made once it is
        // there, so that a wide mailbox is not first built narrow, at the window's first 400 pixels,
        // and built again wide a turn later.
        QTimer sized;
        sized.setSingleShot(true);
        sized.start(0);
        co_await qCoro(sized).waitForTimeout();
        warmPointerCursor(window);
    }

    // 7. The root view.
    QMetaObject::invokeMethod(window, "start", Q_ARG(QVariant, isLoggedIn), Q_ARG(QVariant, options.initialRoute));
}

} // namespace tovira::system
