/*
 * Creates the service only after the platform preferences have called back that they are loaded.
 */
#include "SharedPreferencesService.h"

#include "AwaitCallback.h"
#include "platform/PlatformRegistry.h"
#include "platform/Preferences.h"

namespace tovira::system {

QCoro::Task<std::unique_ptr<SharedPreferencesService>> SharedPreferencesService::init()
{
    // Built in its own statement to keep the lambda's temporaries out of the co_await expression.
    auto loaded = awaitCallback<Done>([](auto done) {
        platform::PlatformRegistry::preferences().load([done = std::move(done)] { done(Done{}); });
    });
    co_await std::move(loaded);
    co_return std::make_unique<SharedPreferencesService>();
}

} // namespace tovira::system
