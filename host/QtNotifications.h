#pragma once

#include "platform/Notifications.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>

#include <optional>

// Desktop notifications through the freedesktop notification service on the session bus. Each
// notification carries a default action; invoking it reaches the click handler with the message id
// the notification was shown for. Without a notification server the program carries on: the first
// failure is logged and later ones are not.
class QtNotifications final : public QObject, public tovira::platform::Notifications
{
    Q_OBJECT
public:
    // On the session bus, reached when first used (the plug-ins exist before the application object).
    QtNotifications();
    // On the given bus, for tests with a private bus.
    explicit QtNotifications(const QDBusConnection &bus);
    ~QtNotifications() override;

    void initialize(const QString &appName) override;
    void show(const QString &id, const QString &title, const QString &body) override;
    void setClickHandler(std::function<void(const QString &)> handler) override { m_onClick = std::move(handler); }

    // Notifications shown and not yet closed, by the server's id; for tests.
    int openCount() const { return static_cast<int>(m_messageIds.size()); }

    static const QString &service();
    static const QString &path();
    static const QString &interface();

private Q_SLOTS:
    void onActionInvoked(uint notificationId, const QString &actionKey);
    void onNotificationClosed(uint notificationId, uint reason);

private:
    QDBusConnection &bus();
    void reportUnavailable(const QString &why);

    std::optional<QDBusConnection> m_bus;
    bool m_subscribed = false;
    bool m_reportedUnavailable = false;
    QString m_appName = QStringLiteral("Tovira");
    QHash<uint, QString> m_messageIds;
    std::function<void(const QString &)> m_onClick;
};
