#include "LiveManager.h"

#include "LiveSocket.h"
#include "WebSocketTransport.h"
#include "domain/system/DiagnosticLog.h"

#include <QHash>

namespace tovira::live {

namespace {

void log(const QUrl &url, const QString &message)
{
    system::logDiagnostic(QStringLiteral("live %1: %2").arg(url.toString(QUrl::RemoveUserInfo), message));
}

QHash<QString, std::weak_ptr<LiveManager>> &sharedManagers()
{
    static QHash<QString, std::weak_ptr<LiveManager>> managers;
    return managers;
}

} // namespace

std::shared_ptr<LiveManager> LiveManager::create(const QUrl &engineUrl, Options options)
{
    return std::shared_ptr<LiveManager>(new LiveManager(engineUrl, std::move(options)));
}

std::shared_ptr<LiveManager> LiveManager::shared(const QUrl &engineUrl, const QString &nsp)
{
    const QString key = engineUrl.toString();
    auto &managers = sharedManagers();
    if (auto existing = managers.value(key).lock()) {
        if (!existing->hasSocketFor(nsp))
            return existing;
        return create(engineUrl);
    }
    auto manager = create(engineUrl);
    managers.insert(key, manager);
    return manager;
}

LiveManager::LiveManager(const QUrl &engineUrl, Options options)
    : m_url(engineUrl), m_options(std::move(options)), m_backoff(m_options.reconnection, m_options.random)
{
    if (!m_options.transportFactory)
        m_options.transportFactory = [limit = m_options.maxIncomingMessageBytes] {
            return std::make_unique<WebSocketTransport>(limit);
        };
    LiveTimerSource &timers = m_options.timers ? *m_options.timers : LiveTimerSource::system();
    m_connectTimer = timers.createTimer();
    m_pingTimer = timers.createTimer();
    m_reconnectTimer = timers.createTimer();
}

LiveManager::~LiveManager()
{
    m_connectTimer->stop();
    m_pingTimer->stop();
    m_reconnectTimer->stop();
    if (m_transport)
        m_transport->close();
}

bool LiveManager::isReconnectPending() const
{
    return m_reconnectTimer->isActive();
}

bool LiveManager::hasSocketFor(const QString &nsp) const
{
    const auto it = m_sockets.find(nsp);
    return it != m_sockets.end() && it->second;
}

bool LiveManager::bind(LiveSocket *socket)
{
    if (hasSocketFor(socket->nsp())) {
        log(m_url, QStringLiteral("namespace %1 already has a socket on this connection").arg(socket->nsp()));
        return false;
    }
    m_sockets[socket->nsp()] = socket;
    return true;
}

void LiveManager::unbind(LiveSocket *socket)
{
    const auto it = m_sockets.find(socket->nsp());
    if (it != m_sockets.end() && (it->second == socket || !it->second))
        m_sockets.erase(it);
    socketReleased();
}

void LiveManager::socketWantsConnection(LiveSocket *socket)
{
    switch (m_state) {
    case State::Open:
        socket->onEngineOpen();
        break;
    case State::Opening:
        break; // the socket sends its CONNECT once the open packet is in
    case State::Closed:
        // During a backoff wait the pending attempt will serve this socket too.
        if (!m_reconnectTimer->isActive())
            open();
        break;
    }
}

void LiveManager::socketReleased()
{
    if (!anySocketWanted())
        closeEngine();
}

bool LiveManager::anySocketWanted() const
{
    for (const auto &[nsp, socket] : m_sockets) {
        if (socket && socket->isActive())
            return true;
    }
    return false;
}

void LiveManager::open()
{
    m_state = State::Opening;
    m_handshake.reset();
    dropPendingBinary({});
    const quint64 generation = ++m_generation;
    const std::weak_ptr<LiveManager> weak = weak_from_this();
    // Every callback holds the manager alive for its duration: a handler may drop the last socket.
    auto guarded = [weak, generation](auto body) {
        return [weak, generation, body](auto &&...args) {
            if (auto self = weak.lock(); self && self->m_generation == generation)
                body(self.get(), args...);
        };
    };
    m_connectTimer->start(m_options.connectTimeoutMs,
                          guarded([](LiveManager *self) { self->lose(QStringLiteral("connect timeout")); }));
    m_transport = m_options.transportFactory();
    LiveTransport::Callbacks callbacks;
    callbacks.onOpened = [] {}; // the open packet, not the WebSocket handshake, ends the wait
    callbacks.onText = guarded([](LiveManager *self, const QString &text) { self->onText(text); });
    callbacks.onBinary = guarded([](LiveManager *self, const QByteArray &data) { self->onBinary(data); });
    callbacks.onClosed = guarded([](LiveManager *self, const QString &reason) { self->lose(reason); });
    m_transport->open(m_url, std::move(callbacks));
}

void LiveManager::closeEngine()
{
    ++m_generation;
    m_connectTimer->stop();
    m_pingTimer->stop();
    m_reconnectTimer->stop();
    m_backoff.reset();
    m_handshake.reset();
    dropPendingBinary({});
    if (m_transport) {
        m_transport->close();
        m_transport.reset();
    }
    m_state = State::Closed;
}

void LiveManager::lose(const QString &reason)
{
    const auto self = shared_from_this();
    ++m_generation;
    m_connectTimer->stop();
    m_pingTimer->stop();
    m_handshake.reset();
    dropPendingBinary({});
    if (m_transport) {
        m_transport->close();
        m_transport.reset();
    }
    m_state = State::Closed;
    log(m_url, QStringLiteral("connection lost: %1").arg(reason));

    // Snapshot: a handler may destroy sockets or open them again.
    QList<QPointer<LiveSocket>> sockets;
    for (const auto &[nsp, socket] : m_sockets)
        sockets << socket;
    for (const QPointer<LiveSocket> &socket : sockets) {
        if (socket)
            socket->onEngineClose(reason);
    }
    if (m_state == State::Closed && !m_reconnectTimer->isActive() && anySocketWanted())
        scheduleReconnect();
}

void LiveManager::scheduleReconnect()
{
    const int delay = m_backoff.duration();
    log(m_url, QStringLiteral("reconnecting in %1 ms (attempt %2)").arg(delay).arg(m_backoff.attempts()));
    const std::weak_ptr<LiveManager> weak = weak_from_this();
    m_reconnectTimer->start(delay, [weak] {
        auto self = weak.lock();
        if (self && self->m_state == State::Closed && self->anySocketWanted())
            self->open();
    });
}

bool LiveManager::sendFrame(const QString &frame)
{
    if (!m_transport || m_state != State::Open)
        return false;
    if (m_handshake && m_handshake->maxPayload > 0) {
        const qint64 size = frame.toUtf8().size();
        if (size > m_handshake->maxPayload) {
            log(m_url, QStringLiteral("not sending a %1-byte frame: the server accepts at most %2 bytes")
                           .arg(size)
                           .arg(m_handshake->maxPayload));
            return false;
        }
    }
    return m_transport->sendText(frame) >= 0;
}

qint64 LiveManager::largestOwnFrame() const
{
    qint64 largest = EnginePacket{EnginePacket::Pong, {}}.encode().toUtf8().size();
    for (const auto &[nsp, socket] : m_sockets) {
        for (const SocketPacket::Type type : {SocketPacket::Connect, SocketPacket::Disconnect}) {
            const QString frame = EnginePacket{EnginePacket::Message, SocketPacket{type, nsp}.encode()}.encode();
            largest = std::max(largest, qint64(frame.toUtf8().size()));
        }
    }
    return largest;
}

bool LiveManager::sendPacket(const SocketPacket &packet)
{
    return sendFrame(EnginePacket{EnginePacket::Message, packet.encode()}.encode());
}

void LiveManager::onText(const QString &text)
{
    QString error;
    const std::optional<EnginePacket> packet = EnginePacket::decode(text, &error);
    if (!packet) {
        log(m_url, QStringLiteral("dropped a malformed frame (%1)").arg(error));
        return;
    }
    switch (packet->type) {
    case EnginePacket::Open: {
        if (m_state != State::Opening) {
            log(m_url, QStringLiteral("dropped an open packet on an open connection"));
            return;
        }
        const std::optional<EngineHandshake> handshake = EngineHandshake::parse(packet->payload, &error);
        if (!handshake) {
            lose(QStringLiteral("bad open packet (%1)").arg(error));
            return;
        }
        // A server that accepts fewer bytes than our own packets take would never see the namespace
        // CONNECT: the connection would stay open and useless. Count it as failed and try again later.
        if (handshake->maxPayload > 0 && handshake->maxPayload < largestOwnFrame()) {
            lose(QStringLiteral("the server accepts frames of at most %1 bytes; ours take %2")
                     .arg(handshake->maxPayload)
                     .arg(largestOwnFrame()));
            return;
        }
        m_handshake = handshake;
        m_state = State::Open;
        m_connectTimer->stop();
        m_backoff.reset();
        m_pingTimer->start(handshake->pingInterval + handshake->pingTimeout,
                           [weak = weak_from_this(), generation = m_generation] {
                               if (auto self = weak.lock(); self && self->m_generation == generation)
                                   self->lose(QStringLiteral("ping timeout"));
                           });
        QList<QPointer<LiveSocket>> sockets;
        for (const auto &[nsp, socket] : m_sockets)
            sockets << socket;
        for (const QPointer<LiveSocket> &socket : sockets) {
            if (m_state != State::Open)
                return;
            if (socket && socket->isActive())
                socket->onEngineOpen();
        }
        return;
    }
    case EnginePacket::Ping: {
        if (m_state != State::Open)
            return;
        const quint64 generation = m_generation;
        m_pingTimer->start(m_handshake->pingInterval + m_handshake->pingTimeout,
                           [weak = weak_from_this(), generation] {
                               if (auto self = weak.lock(); self && self->m_generation == generation)
                                   self->lose(QStringLiteral("ping timeout"));
                           });
        sendFrame(EnginePacket{EnginePacket::Pong, packet->payload}.encode());
        return;
    }
    case EnginePacket::Close:
        lose(QStringLiteral("transport close"));
        return;
    case EnginePacket::Message:
        if (m_state != State::Open) {
            log(m_url, QStringLiteral("dropped a message before the open packet"));
            return;
        }
        onSocketText(packet->payload);
        return;
    case EnginePacket::Pong:
    case EnginePacket::Upgrade:
    case EnginePacket::Noop:
        return;
    }
}

void LiveManager::onSocketText(const QString &text)
{
    if (m_pendingBinary)
        dropPendingBinary(QStringLiteral("a text packet arrived before all its attachments"));
    QString error;
    std::optional<SocketPacket> packet = SocketPacket::decode(text, &error);
    if (!packet) {
        // Only the size: the text may hold a session token, which never goes to a log.
        log(m_url,
            QStringLiteral("dropped a malformed %1-character packet (%2)").arg(text.size()).arg(error));
        return;
    }
    if (packet->type == SocketPacket::BinaryEvent || packet->type == SocketPacket::BinaryAck) {
        m_pendingBinary = std::move(packet);
        m_pendingAttachments.clear();
        return;
    }
    dispatch(*packet);
}

void LiveManager::onBinary(const QByteArray &data)
{
    if (m_state != State::Open)
        return;
    if (!m_pendingBinary) {
        log(m_url, QStringLiteral("dropped a binary frame that no packet announced"));
        return;
    }
    m_pendingAttachments << data;
    if (m_pendingAttachments.size() < m_pendingBinary->attachments)
        return;
    SocketPacket packet = std::move(*m_pendingBinary);
    const QList<QByteArray> attachments = std::move(m_pendingAttachments);
    m_pendingBinary.reset();
    m_pendingAttachments.clear();
    QString error;
    const std::optional<QJsonValue> data_ = SocketPacket::rebuildBinary(packet.data, attachments, &error);
    if (!data_) {
        log(m_url, QStringLiteral("dropped a binary packet (%1)").arg(error));
        return;
    }
    packet.data = *data_;
    packet.type = packet.type == SocketPacket::BinaryEvent ? SocketPacket::Event : SocketPacket::Ack;
    packet.attachments = 0;
    dispatch(packet);
}

void LiveManager::dropPendingBinary(const QString &reason)
{
    if (m_pendingBinary && !reason.isEmpty())
        log(m_url, QStringLiteral("dropped a binary packet: %1").arg(reason));
    m_pendingBinary.reset();
    m_pendingAttachments.clear();
}

void LiveManager::dispatch(const SocketPacket &packet)
{
    const auto it = m_sockets.find(packet.nsp);
    if (it == m_sockets.end() || !it->second) {
        log(m_url,
            QStringLiteral("dropped a packet for namespace %1, which has no socket here").arg(packet.nsp));
        return;
    }
    // The socket's handlers may release the last socket, and with it the last owner of this manager.
    const auto self = shared_from_this();
    it->second->onPacket(packet);
}

} // namespace tovira::live
