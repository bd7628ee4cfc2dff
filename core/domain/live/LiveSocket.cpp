/*
 * Runs the client side of one Socket.IO namespace as a state machine: Disconnected, Connecting,
 * Connected. Application calls arrive through open(), close() and emitEvent(), and the shared
 * manager's through onEngineOpen(), onPacket() and onEngineClose(). m_active says whether the
 * socket wants a connection and m_state how far it has got, so a transport loss resets only
 * m_state, while release() resets both. Callbacks and signals can destroy the socket, so members
 * are updated before them and a QPointer guards code that continues afterwards.
 */
#include "LiveSocket.h"

#include "LiveAddress.h"
#include "LiveManager.h"
#include "domain/system/DiagnosticLog.h"

#include <QJsonObject>
#include <QPointer>

namespace tovira::live {

namespace {

void log(const QString &nsp, const QString &message)
{
    system::logDiagnostic(QStringLiteral("live socket %1: %2").arg(nsp, message));
}

} // namespace

LiveSocket::LiveSocket(const QString &address, QObject *parent) : QObject(parent)
{
    // An unusable address leaves m_manager null. open(), close(), emitEvent() and the destructor
    // test for that, so the object can still be used but does not connect.
    const LiveAddress parsed = LiveAddress::parse(address);
    m_nsp = parsed.valid ? parsed.nsp : QStringLiteral("/");
    if (!parsed.valid) {
        log(m_nsp, QStringLiteral("unusable address: %1").arg(parsed.error));
        return;
    }
    m_manager = LiveManager::shared(parsed.engineUrl, m_nsp);
    // After a refused bind the manager is dropped, so the destructor does not unbind a socket that
    // was never bound.
    if (!m_manager->bind(this)) {
        m_manager.reset();
        return;
    }
    open();
}

LiveSocket::LiveSocket(std::shared_ptr<LiveManager> manager, const QString &nsp, bool autoConnect,
                       QObject *parent)
    : QObject(parent), m_manager(std::move(manager)), m_nsp(nsp.isEmpty() ? QStringLiteral("/") : nsp)
{
    if (m_manager && !m_manager->bind(this))
        m_manager.reset();
    if (autoConnect)
        open();
}

LiveSocket::~LiveSocket()
{
    if (!m_manager)
        return;
    // The DISCONNECT has to go out while m_manager is still set, since it is moved away below.
    if (m_state == State::Connected)
        m_manager->sendPacket(SocketPacket{SocketPacket::Disconnect, m_nsp});
    // With both fields reset first, an onEngineClose() during unbind() would emit no signal from a
    // half-destroyed object.
    m_active = false;
    m_state = State::Disconnected;
    // Keep the manager alive past unbind(): it may be the last owner, and unbind() still runs on it.
    const std::shared_ptr<LiveManager> manager = std::move(m_manager);
    manager->unbind(this);
}

void LiveSocket::on(const QString &event, Handler handler)
{
    // Empty handlers are refused here because deliver() calls each one without testing it.
    if (handler)
        m_handlers[event].push_back(std::move(handler));
}

void LiveSocket::off(const QString &event)
{
    m_handlers.erase(event);
}

void LiveSocket::open()
{
    if (!m_manager) {
        log(m_nsp, QStringLiteral("cannot connect without a usable address"));
        return;
    }
    // Also true while waiting for a reconnect, so repeated calls do not ask the manager again.
    if (m_active)
        return;
    // Must be set before the manager is called, because onEngineOpen() ignores an inactive socket.
    m_active = true;
    const std::shared_ptr<LiveManager> manager = m_manager;
    manager->socketWantsConnection(this);
}

void LiveSocket::close()
{
    if (!m_manager || !m_active)
        return;
    if (m_state == State::Connected)
        m_manager->sendPacket(SocketPacket{SocketPacket::Disconnect, m_nsp});
    // Closing while still Connecting emits no disconnected(), as connected() was never emitted.
    release(m_state == State::Connected, QStringLiteral("io client disconnect"));
}

bool LiveSocket::emitEvent(const QString &event, const QJsonArray &arguments, AckHandler ack)
{
    if (!m_manager || SocketPacket::isReservedEvent(event)) {
        log(m_nsp, QStringLiteral("not sending event \"%1\"").arg(event));
        return false;
    }
    SocketPacket packet{SocketPacket::Event, m_nsp};
    // The name travels as the first array element: event "move" with arguments 1 and 2 becomes
    // ["move",1,2].
    QJsonArray data{event};
    for (const QJsonValue &argument : arguments)
        data.append(argument);
    packet.data = data;
    // The handler is registered before sending so that the reply can find it. The counter is not
    // reset after a loss, so a later ack cannot reuse an id from an earlier connection.
    if (ack) {
        packet.id = m_nextAckId++;
        m_acks[*packet.id] = std::move(ack);
    }
    // While connected, false can also mean that the manager could not send the frame. True for a
    // buffered event means queued, not sent.
    if (m_state == State::Connected)
        return m_manager->sendPacket(packet);
    m_sendBuffer << packet;
    return true;
}

void LiveSocket::onEngineOpen()
{
    if (!m_active || m_state != State::Disconnected)
        return;
    // Set before sending, because onPacket() accepts a CONNECT reply only in this state.
    m_state = State::Connecting;
    // A CONNECT that cannot go out would leave this namespace waiting for ever: start over instead.
    const std::shared_ptr<LiveManager> manager = m_manager;
    if (!manager->sendPacket(SocketPacket{SocketPacket::Connect, m_nsp}))
        manager->lose(QStringLiteral("the namespace CONNECT for %1 could not be sent").arg(m_nsp));
}

void LiveSocket::onEngineClose(const QString &reason)
{
    // m_active and m_sendBuffer are left alone, so the next onEngineOpen() asks for the namespace
    // again and held-back events survive the loss.
    const bool wasConnected = m_state == State::Connected;
    m_state = State::Disconnected;
    m_id.clear();
    // Answers to acks of the lost connection will not come.
    m_acks.clear();
    if (wasConnected)
        Q_EMIT disconnected(reason);
}

// Takes the socket down until the next open(), discarding unsent events and pending acks. m_active
// must be false before socketReleased(), since the manager stays connected only while some socket
// wants it.
void LiveSocket::release(bool notify, const QString &reason)
{
    m_active = false;
    m_state = State::Disconnected;
    m_id.clear();
    m_acks.clear();
    m_sendBuffer.clear();
    const QPointer<LiveSocket> alive(this);
    const std::shared_ptr<LiveManager> manager = m_manager;
    manager->socketReleased();
    if (notify && alive)
        Q_EMIT disconnected(reason);
}

void LiveSocket::onPacket(const SocketPacket &packet)
{
    switch (packet.type) {
    case SocketPacket::Connect: {
        const QString sid = packet.data.toObject().value(QLatin1String("sid")).toString();
        // Missing data also ends up here: toObject() then gives an empty object and sid is empty.
        if (m_state != State::Connecting || sid.isEmpty()) {
            log(m_nsp, QStringLiteral("dropped an unexpected CONNECT reply"));
            return;
        }
        m_state = State::Connected;
        m_id = sid;
        // Buffered events go out in the order they were emitted, and before connected(), so
        // anything a slot emits follows them. The exchange empties the member before the loop
        // starts.
        const QList<SocketPacket> buffered = std::exchange(m_sendBuffer, {});
        for (const SocketPacket &pending : buffered)
            m_manager->sendPacket(pending);
        Q_EMIT connected();
        return;
    }
    case SocketPacket::ConnectError: {
        if (m_state != State::Connecting) {
            log(m_nsp, QStringLiteral("dropped an unexpected CONNECT_ERROR"));
            return;
        }
        // Older servers send the message as bare text; handlers always get an object.
        const QJsonValue data = packet.data.isString()
                                    ? QJsonValue(QJsonObject{{QStringLiteral("message"), packet.data}})
                                    : packet.data;
        log(m_nsp, QStringLiteral("the server refused the connection: %1")
                       .arg(data.toObject().value(QLatin1String("message")).toString()));
        const QPointer<LiveSocket> alive(this);
        // No disconnected() here: a refusal is reported through the "error" handlers only.
        release(false, {});
        if (alive)
            deliver(QStringLiteral("error"), data);
        return;
    }
    case SocketPacket::Disconnect:
        if (m_state == State::Disconnected)
            return;
        release(true, QStringLiteral("io server disconnect"));
        return;
    case SocketPacket::Event:
        onEvent(packet);
        return;
    case SocketPacket::Ack: {
        if (!packet.id)
            return;
        const auto it = m_acks.find(*packet.id);
        if (it == m_acks.end()) {
            log(m_nsp, QStringLiteral("dropped an ack with unknown id %1").arg(*packet.id));
            return;
        }
        // Taken out of the map before the call, so an ack runs at most once and its handler may
        // destroy this socket.
        const AckHandler ack = std::move(it->second);
        m_acks.erase(it);
        ack(packet.data.toArray());
        return;
    }
    case SocketPacket::BinaryEvent:
    case SocketPacket::BinaryAck:
        return; // the manager hands these over rebuilt, as Event and Ack
    }
}

void LiveSocket::onEvent(const SocketPacket &packet)
{
    if (m_state != State::Connected) {
        log(m_nsp, QStringLiteral("dropped an event that arrived while not connected"));
        return;
    }
    const QJsonArray arguments = packet.data.toArray();
    const QJsonValue name = arguments.at(0);
    // A numeric event name is looked up as text, so 12 reaches the handlers of "12".
    const QString event = name.isString() ? name.toString() : QString::number(name.toDouble());
    // Only the first argument is delivered: ["mail",{"id":7},5] passes {"id":7}. Without arguments
    // the handlers get Undefined.
    deliver(event, arguments.size() > 1 ? arguments.at(1) : QJsonValue(QJsonValue::Undefined));
}

void LiveSocket::deliver(const QString &event, const QJsonValue &payload)
{
    const auto it = m_handlers.find(event);
    if (it == m_handlers.end())
        return;
    // Copies: a handler may add or remove handlers, or destroy this socket.
    const std::vector<Handler> handlers = it->second;
    const QPointer<LiveSocket> alive(this);
    for (const Handler &handler : handlers) {
        // A handler removed by an earlier one in this loop still runs, because the loop walks the
        // copy.
        handler(payload);
        if (!alive)
            return;
    }
}

} // namespace tovira::live
