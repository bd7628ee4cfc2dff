#pragma once

#include <QString>
#include <QVariant>

#include <functional>

namespace tovira::platform {

// The platform preferences store. `load` completes (through the callback) once values can be read.
class Preferences
{
public:
    virtual ~Preferences() = default;

    virtual void load(std::function<void()> ready) = 0;
    virtual QVariant value(const QString &key) const = 0;
    virtual void setValue(const QString &key, const QVariant &value) = 0;
};

} // namespace tovira::platform
