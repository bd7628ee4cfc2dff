#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace tovira::platform {

// Outcome of a secure-store request. `unavailable` means there is no usable secure storage
// (no Secret Service, a refused unlock); the caller must not fall back to anything else.
struct SecureStoreResult
{
    bool ok = false;
    bool unavailable = false;
    std::optional<QString> value; // reads only; nothing when the entry is absent
    QString error;
};

class SecureStore
{
public:
    virtual ~SecureStore() = default;

    virtual void read(const QString &key, std::function<void(SecureStoreResult)> done) = 0;
    virtual void write(const QString &key, const QString &value, std::function<void(SecureStoreResult)> done) = 0;
    virtual void remove(const QString &key, std::function<void(SecureStoreResult)> done) = 0;
};

} // namespace tovira::platform
