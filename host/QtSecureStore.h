#pragma once

#include "platform/SecureStore.h"

// The session-token store in the desktop's secret storage (Secret Service on Linux, Keychain on
// macOS) through QtKeychain. There is no fallback: without secret storage, requests fail as
// unavailable. Requests run in order on a thread of their own; each answer comes on the
// application's thread, from its event loop.
class QtSecureStore final : public tovira::platform::SecureStore
{
public:
    void read(const QString &key, std::function<void(tovira::platform::SecureStoreResult)> done) override;
    void write(const QString &key, const QString &value,
               std::function<void(tovira::platform::SecureStoreResult)> done) override;
    void remove(const QString &key, std::function<void(tovira::platform::SecureStoreResult)> done) override;

    static QString serviceName();
};
