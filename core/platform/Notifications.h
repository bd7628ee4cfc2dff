#pragma once

#include <QString>

#include <functional>

namespace tovira::platform {

// Desktop notifications. The click on a notification reaches the handler with the id it was shown with.
class Notifications
{
public:
    virtual ~Notifications() = default;

    virtual void initialize(const QString &appName) = 0;
    virtual void show(const QString &id, const QString &title, const QString &body) = 0;
    virtual void setClickHandler(std::function<void(const QString &id)> handler) = 0;
};

} // namespace tovira::platform
