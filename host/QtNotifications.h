#pragma once

#include "platform/Notifications.h"

// Desktop notifications. Until the freedesktop service is wired, notifications are only logged.
class QtNotifications final : public tovira::platform::Notifications
{
public:
    void initialize(const QString &appName) override { m_appName = appName; }
    void show(const QString &id, const QString &title, const QString &body) override;
    void setClickHandler(std::function<void(const QString &)> handler) override { m_onClick = std::move(handler); }

private:
    QString m_appName;
    std::function<void(const QString &)> m_onClick;
};
