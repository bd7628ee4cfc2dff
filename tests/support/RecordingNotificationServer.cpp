/*
 * Plays the desktop's notification service on a given bus connection. Once published, incoming
 * calls reach handleMessage(), which records Notify calls and replies by hand; emitSignal() sends
 * the user's side back. Signals should carry an id taken from the recorded calls, since that is
 * the id the client was given.
 */
#include "RecordingNotificationServer.h"

#include <QDBusArgument>
#include <QDBusMessage>

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");
} // namespace

bool RecordingNotificationServer::publish(QDBusConnection bus)
{
    m_bus = bus;
    // The object comes before the name, so a client that sees the service appear finds the object
    // in place. If the object fails, the name is not requested.
    return m_bus.registerVirtualObject(objectPath, this) && m_bus.registerService(service);
}

void RecordingNotificationServer::withdraw()
{
    // There is nothing to withdraw before publish() or once the connection has closed.
    if (!m_bus.isConnected())
        return;
    m_bus.unregisterService(service);
    m_bus.unregisterObject(objectPath);
}

bool RecordingNotificationServer::emitSignal(const QString &name, const QVariantList &arguments)
{
    QDBusMessage signal = QDBusMessage::createSignal(objectPath, interfaceName, name);
    signal.setArguments(arguments);
    return m_bus.send(signal);
}

QString RecordingNotificationServer::introspect(const QString &) const
{
    return QStringLiteral(
        "<interface name=\"org.freedesktop.Notifications\">"
        "<method name=\"Notify\"><arg direction=\"in\" type=\"s\"/><arg direction=\"in\" type=\"u\"/>"
        "<arg direction=\"in\" type=\"s\"/><arg direction=\"in\" type=\"s\"/><arg direction=\"in\" type=\"s\"/>"
        "<arg direction=\"in\" type=\"as\"/><arg direction=\"in\" type=\"a{sv}\"/><arg direction=\"in\" type=\"i\"/>"
        "<arg direction=\"out\" type=\"u\"/></method>"
        "<method name=\"GetCapabilities\"><arg direction=\"out\" type=\"as\"/></method>"
        "</interface>");
}

bool RecordingNotificationServer::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    // D-Bus lets a method call leave out its interface, so an empty one is accepted.
    if (message.interface() != interfaceName && !message.interface().isEmpty())
        return false;
    const QVariantList args = message.arguments();
    if (message.member() == QLatin1String("Notify") && args.size() == 8) {
        // The arguments at 1 (the id to replace) and 7 (the timeout) are not kept; every Notify
        // gets a fresh id, starting at 1. The hints arrive as a QDBusArgument and need qdbus_cast
        // to become a map.
        calls.append({args.at(0).toString(), args.at(3).toString(), args.at(4).toString(), args.at(5).toStringList(), ++lastId,
                      args.at(2).toString(), qdbus_cast<QVariantMap>(args.at(6))});
        return connection.send(message.createReply(QVariant::fromValue(lastId)));
    }
    if (message.member() == QLatin1String("GetCapabilities"))
        return connection.send(message.createReply(QVariant(QStringList{"actions", "body", "body-markup"})));
    // Tells Qt that the message was not handled here.
    return false;
}
