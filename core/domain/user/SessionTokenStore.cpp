#include "SessionTokenStore.h"

#include "domain/system/AwaitCallback.h"
#include "domain/system/DiagnosticLog.h"
#include "domain/system/NoticeSink.h"
#include "platform/PlatformRegistry.h"
#include "platform/SecureStore.h"

#include <memory>
#include <utility>
#include <vector>

namespace tovira::user {

// The awaiter is built in a statement of its own: g++ 12 destroys the temporaries of a full-expression
// that contains co_await (here the lambda and its captured token) once too often when it resumes.

using platform::PlatformRegistry;
using platform::SecureStoreResult;
using system::awaitCallback;

namespace {

bool &unavailableNoticeShown()
{
    static bool shown = false;
    return shown;
}

// Every failed request is logged (the store's error text carries no secret); an unavailable store is
// also told to the user, once per run, because it keeps them signed out until it is fixed.
void reportFailure(const char *operation, const SecureStoreResult &result)
{
    system::logDiagnostic(QStringLiteral("Session store %1 failed: %2")
                              .arg(QLatin1String(operation),
                                   result.error.isEmpty() ? QStringLiteral("unknown error") : result.error));
    if (result.unavailable && !unavailableNoticeShown()) {
        unavailableNoticeShown() = true;
        system::notices::error(SessionTokenStore::unavailableNoticeText());
    }
}

// A read started by readAhead: its answer, or the reads waiting for it.
struct AheadRead
{
    std::optional<SecureStoreResult> answer;
    std::vector<std::function<void(SecureStoreResult)>> waiting;
};

std::shared_ptr<AheadRead> &aheadRead()
{
    static std::shared_ptr<AheadRead> ahead;
    return ahead;
}

} // namespace

void SessionTokenStore::readAhead()
{
    auto ahead = std::make_shared<AheadRead>();
    aheadRead() = ahead;
    PlatformRegistry::secureStore().read(key(), [ahead](SecureStoreResult result) {
        ahead->answer = result;
        for (const auto &done : std::exchange(ahead->waiting, {}))
            done(result);
    });
}

void SessionTokenStore::forgetReadAhead()
{
    aheadRead().reset();
}

QCoro::Task<std::optional<QString>> SessionTokenStore::read()
{
    const QString entry = key();
    std::shared_ptr<AheadRead> ahead = aheadRead();
    auto request = awaitCallback<SecureStoreResult>([entry, ahead](auto done) {
        if (!ahead)
            PlatformRegistry::secureStore().read(entry, std::move(done));
        else if (ahead->answer)
            done(*ahead->answer);
        else
            ahead->waiting.push_back(std::move(done));
    });
    const SecureStoreResult result = co_await request;
    if (!result.ok) {
        reportFailure("read", result);
        co_return std::nullopt;
    }
    co_return result.value;
}

QCoro::Task<bool> SessionTokenStore::write(QString token)
{
    forgetReadAhead(); // it may answer with the token before this one
    const QString entry = key();
    auto request = awaitCallback<SecureStoreResult>(
        [entry, token](auto done) { PlatformRegistry::secureStore().write(entry, token, std::move(done)); });
    const SecureStoreResult result = co_await request;
    if (!result.ok)
        reportFailure("write", result);
    co_return result.ok;
}

QCoro::Task<bool> SessionTokenStore::remove()
{
    forgetReadAhead();
    const QString entry = key();
    auto request = awaitCallback<SecureStoreResult>(
        [entry](auto done) { PlatformRegistry::secureStore().remove(entry, std::move(done)); });
    const SecureStoreResult result = co_await request;
    if (!result.ok)
        reportFailure("remove", result);
    co_return result.ok;
}

QString SessionTokenStore::unavailableNoticeText()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("The macOS Keychain is not available, so Tovira cannot keep your session. "
                          "You stay signed out.");
#else
    return QStringLiteral("No unlocked keyring found: Tovira needs a Secret Service keyring (such as "
                          "GNOME Keyring or KWallet) to keep your session. You stay signed out.");
#endif
}

void SessionTokenStore::resetUnavailableNotice()
{
    unavailableNoticeShown() = false;
}

} // namespace tovira::user
