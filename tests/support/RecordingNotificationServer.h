#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

// The server side of org.freedesktop.Notifications on a test bus: records each Notify, answers with a
// new id, and sends the signals a desktop sends when the user clicks or dismisses a notification.
// (A virtual object answers the calls by hand, so the class needs no meta-object of its own.)
class RecordingNotificationServer final : public QDBusVirtualObject
{
public:
    struct Call
    {
        QString appName, summary, body;
        QStringList actions;
        uint id = 0;
        QString appIcon;
        QVariantMap hints;
    };
    QList<Call> calls;
    uint lastId = 0;

    // Exports the object and takes the service name on `bus`; false when either fails.
    bool publish(QDBusConnection bus);
    void withdraw();
    // Sends a signal of the notification interface ("ActionInvoked", "NotificationClosed").
    bool emitSignal(const QString &name, const QVariantList &arguments);

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    QDBusConnection m_bus{QString()};
};
