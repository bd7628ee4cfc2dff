#include "QtNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QVariantMap>

Q_LOGGING_CATEGORY(lcNotifications, "tovira.notifications")

namespace {
const QString defaultAction = QStringLiteral("default");
}

const QString &QtNotifications::service()
{
    static const QString name = QStringLiteral("org.freedesktop.Notifications");
    return name;
}

const QString &QtNotifications::path()
{
    static const QString name = QStringLiteral("/org/freedesktop/Notifications");
    return name;
}

const QString &QtNotifications::interface()
{
    static const QString name = QStringLiteral("org.freedesktop.Notifications");
    return name;
}

QtNotifications::QtNotifications() = default;

QtNotifications::QtNotifications(const QDBusConnection &bus) : m_bus(bus) {}

QtNotifications::~QtNotifications() = default;

QDBusConnection &QtNotifications::bus()
{
    if (!m_bus)
        m_bus = QDBusConnection::sessionBus();
    if (!m_subscribed && m_bus->isConnected()) {
        // Signals from any sender: the server answers under a unique name, not the well-known one.
        m_subscribed = true;
        m_bus->connect(QString(), path(), interface(), QStringLiteral("ActionInvoked"), this,
                       SLOT(onActionInvoked(uint, QString)));
        m_bus->connect(QString(), path(), interface(), QStringLiteral("NotificationClosed"), this,
                       SLOT(onNotificationClosed(uint, uint)));
    }
    return *m_bus;
}

void QtNotifications::initialize(const QString &appName)
{
    m_appName = appName;
    if (!bus().isConnected())
        reportUnavailable(QStringLiteral("no session bus"));
}

void QtNotifications::show(const QString &id, const QString &title, const QString &body)
{
    QDBusConnection &connection = bus();
    if (!connection.isConnected()) {
        reportUnavailable(QStringLiteral("no session bus"));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service(), path(), interface(), QStringLiteral("Notify"));
    // The body may be read as markup by the server; a preview is text, so every markup character in
    // it is escaped. The title is plain text by definition.
    // The desktop entry lets the server name the notification after the installed program and group
    // its notifications; the icon is the launcher icon of the hicolor theme.
    QVariantMap hints;
    if (const QString entry = QGuiApplication::desktopFileName(); !entry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), entry);
    call << m_appName << uint(0) << QStringLiteral("tovira") << title << body.toHtmlEscaped()
         << QStringList{defaultAction, QStringLiteral("Open")} << hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(connection.asyncCall(call), this);
    const QString messageId = id;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, messageId](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<uint> reply = *finished;
        if (reply.isError()) {
            reportUnavailable(reply.error().name() + QStringLiteral(": ") + reply.error().message());
            return;
        }
        m_messageIds.insert(reply.value(), messageId);
    });
}

void QtNotifications::onActionInvoked(uint notificationId, const QString &actionKey)
{
    const auto it = m_messageIds.constFind(notificationId);
    if (it == m_messageIds.cend() || actionKey != defaultAction)
        return; // another program's notification, or an action we did not offer
    const QString messageId = *it;
    if (m_onClick)
        m_onClick(messageId);
}

void QtNotifications::onNotificationClosed(uint notificationId, uint reason)
{
    Q_UNUSED(reason)
    m_messageIds.remove(notificationId);
}

void QtNotifications::reportUnavailable(const QString &why)
{
    if (m_reportedUnavailable)
        return;
    m_reportedUnavailable = true;
    qCWarning(lcNotifications).noquote() << "Desktop notifications are not available, carrying on without them:" << why;
}
