/*
 * Creates the service only after the platform preferences report that they have loaded, with the
 * load callback wrapped so that the coroutine can await it.
 */
#include "SharedPreferencesService.h"

#include "CallbackAwaiter.h"
#include "platform/PlatformRegistry.h"
#include "platform/Preferences.h"

namespace tovira::system {

QCoro::Task<std::unique_ptr<SharedPreferencesService>> SharedPreferencesService::init()
{
    co_await awaitCallback<Done>([](auto done) {
        platform::PlatformRegistry::preferences().load([done = std::move(done)] { done(Done{}); });
    });
    co_return std::make_unique<SharedPreferencesService>();
}

} // namespace tovira::system
