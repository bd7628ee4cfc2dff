/*
 * Stands in for the desktop during tests by recording what the program asks of it and answering
 * from memory. Constructing a FakePlatform installs a table of its own fakes in the registry, and
 * destroying it takes the table out again. The secure store can answer inside the call or a turn
 * later, and can act as if no keyring were there. resetApplicationState() is the companion for
 * process-wide singletons, which would otherwise carry state from one test to the next.
 */
#include "FakePlatform.h"

#include "layout/ToviraSnackbar.h"
#include "domain/system/DotEnv.h"
#include "domain/system/Platform.h"
#include "domain/system/ServiceRegistry.h"
#include "pages/email/details/MessageUndo.h"
#include "platform/PlatformRegistry.h"
#include "routes/RouteService.h"
#include "theme/ThemeState.h"

#include <QCoreApplication>
#include <QTimer>

using tovira::platform::SecureStoreResult;

void FakeWindowControl::waitUntilReadyToShow(std::optional<tovira::platform::WindowOptions> options,
                                             std::function<void()> then)
{
    // The request is logged at once, but the options are applied in a later event-loop turn, and
    // `then` runs after them. Using queuedCalls as the timer's context drops the pending call if
    // that object is destroyed first.
    calls << (options ? QStringLiteral("ready-to-show options") : QStringLiteral("ready-to-show"));
    QTimer::singleShot(0, &queuedCalls, [this, options, then] {
        if (options) {
            if (options->titleBarHidden.value_or(false))
                setFrameless();
            if (options->size)
                setSize(*options->size);
            if (options->center)
                center();
            if (options->backgroundColor)
                setBackgroundColor(*options->backgroundColor);
            if (options->skipTaskbar)
                setSkipTaskbar(*options->skipTaskbar);
        }
        if (then)
            then();
    });
}

void FakeSecureStore::answer(std::function<void(SecureStoreResult)> done, SecureStoreResult result)
{
    // The deferred callback captures nothing of the store, so it still arrives if the store has
    // gone. Without `deferred`, `done` runs before read(), write() or remove() returns.
    if (deferred)
        QTimer::singleShot(0, QCoreApplication::instance(), [done = std::move(done), result] { done(result); });
    else
        done(std::move(result));
}

void FakeSecureStore::read(const QString &key, std::function<void(SecureStoreResult)> done)
{
    calls << QStringLiteral("read %1").arg(key);
    if (!available)
        return answer(std::move(done), {.ok = false, .unavailable = true, .error = QStringLiteral("No secret service")});
    const auto it = entries.find(key);
    // A missing key is a successful read with no value, unlike an unavailable store, which reports
    // ok = false.
    answer(std::move(done), {.ok = true, .value = it == entries.end() ? std::nullopt : std::optional<QString>(it->second)});
}

void FakeSecureStore::write(const QString &key, const QString &value, std::function<void(SecureStoreResult)> done)
{
    calls << QStringLiteral("write %1").arg(key);
    if (!available)
        return answer(std::move(done), {.ok = false, .unavailable = true, .error = QStringLiteral("No secret service")});
    // The entry changes before the answer is delivered, so with `deferred` a test can see the new
    // value before the caller hears of it.
    entries[key] = value;
    answer(std::move(done), {.ok = true});
}

void FakeSecureStore::remove(const QString &key, std::function<void(SecureStoreResult)> done)
{
    calls << QStringLiteral("remove %1").arg(key);
    if (!available)
        return answer(std::move(done), {.ok = false, .unavailable = true, .error = QStringLiteral("No secret service")});
    // Removing a key that was not there also answers ok.
    entries.erase(key);
    answer(std::move(done), {.ok = true});
}

FakePlatform::FakePlatform()
{
    // The path is filled in before the table is installed, so no one can reach the fake without
    // it.
    documentsDirectory.directory = documents.path();
    tovira::platform::PlatformRegistry::install(table());
}

FakePlatform::~FakePlatform()
{
    // Runs before the members are destroyed, so the registry is reset while the pointers it was
    // given are still valid.
    tovira::platform::PlatformRegistry::reset();
}

tovira::platform::HostPlugins FakePlatform::table()
{
    return {
        .windowControl = &windowControl,
        .tray = &tray,
        .notifications = &notifications,
        .fileDialogs = &fileDialogs,
        .documentsDirectory = &documentsDirectory,
        .preferences = &preferences,
        .secureStore = &secureStore,
        .urlOpener = &urlOpener,
    };
}

void resetApplicationState()
{
    tovira::system::ServiceRegistry::instance().clear();
    tovira::system::DotEnv::instance().clear();
    tovira::system::clearDesktopPlatformOverride();
    tovira::routes::RouteService::instance().clear();
    tovira::api::ToviraSnackbar::instance().clear();
    tovira::pages::MessageUndo::instance().clear();
    auto &theme = tovira::theme::ThemeState::instance();
    // The theme is set to fixed values: dark, with an animation duration of zero. A test that
    // wants the light theme has to choose it after this call.
    theme.setAnimationDuration(0);
    theme.setLightTheme(false);
}
