#pragma once

#include "Backoff.h"
#include "EnginePacket.h"
#include "LiveTimer.h"
#include "LiveTransport.h"
#include "SocketPacket.h"

#include <QPointer>
#include <QString>
#include <QUrl>

#include <map>
#include <memory>
#include <optional>

namespace tovira::live {

class LiveSocket;

struct LiveManagerOptions
{
    BackoffSettings reconnection;
    // From opening the WebSocket to the server's open packet.
    int connectTimeoutMs = 20000;
    // The largest message the server may send; a larger one ends the connection, which then reconnects.
    // A whole imported mailbox arrives in messages of 1,000 records.
    qint64 maxIncomingMessageBytes = 64 * 1024 * 1024;
    LiveTransportFactory transportFactory; // default: a QWebSocket with that limit
    LiveTimerSource *timers = nullptr;     // default: QTimer
    std::function<double()> random;        // default: the system's generator
};

// One Engine.IO connection to a server, shared by the sockets of that server's namespaces. It opens
// while at least one of its sockets wants to be connected, reconnects after a loss with the official
// client's backoff, and closes once no socket wants it any more.
class LiveManager : public std::enable_shared_from_this<LiveManager>
{
public:
    using Options = LiveManagerOptions;

    enum class State { Closed, Opening, Open };

    static std::shared_ptr<LiveManager> create(const QUrl &engineUrl, Options options = {});
    // The manager the application's sockets share for one server. A namespace that already has a socket
    // on it gets a manager (and a WebSocket) of its own, as with the official client.
    static std::shared_ptr<LiveManager> shared(const QUrl &engineUrl, const QString &nsp);

    ~LiveManager();
    LiveManager(const LiveManager &) = delete;
    LiveManager &operator=(const LiveManager &) = delete;

    QUrl engineUrl() const { return m_url; }
    State state() const { return m_state; }
    // Present while the connection is open.
    const std::optional<EngineHandshake> &handshake() const { return m_handshake; }
    bool isReconnectPending() const;
    bool hasSocketFor(const QString &nsp) const;

private:
    friend class LiveSocket;

    LiveManager(const QUrl &engineUrl, Options options);

    // Called by LiveSocket.
    bool bind(LiveSocket *socket);
    void unbind(LiveSocket *socket);
    void socketWantsConnection(LiveSocket *socket);
    void socketReleased();
    // False when the connection is not open or the frame would exceed the server's maxPayload.
    bool sendPacket(const SocketPacket &packet);

    void open();
    void closeEngine();
    void lose(const QString &reason);
    void scheduleReconnect();
    bool anySocketWanted() const;
    bool sendFrame(const QString &frame);
    // The largest frame we must be able to send: a namespace CONNECT or DISCONNECT, or a PONG.
    qint64 largestOwnFrame() const;

    void onText(const QString &text);
    void onBinary(const QByteArray &data);
    void onSocketText(const QString &text);
    void dispatch(const SocketPacket &packet);
    void dropPendingBinary(const QString &reason);

    QUrl m_url;
    Options m_options;
    Backoff m_backoff;
    State m_state = State::Closed;
    std::optional<EngineHandshake> m_handshake;
    std::unique_ptr<LiveTransport> m_transport;
    // Tells callbacks of a discarded transport from those of the current one.
    quint64 m_generation = 0;
    std::unique_ptr<LiveTimer> m_connectTimer;
    std::unique_ptr<LiveTimer> m_pingTimer;
    std::unique_ptr<LiveTimer> m_reconnectTimer;
    std::map<QString, QPointer<LiveSocket>> m_sockets;
    std::optional<SocketPacket> m_pendingBinary;
    QList<QByteArray> m_pendingAttachments;
};

} // namespace tovira::live
