#pragma once

#include "SocketPacket.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tovira::live {

class LiveManager;

// The connection to one namespace of a Socket.IO server. Made from an address such as
// "http://127.0.0.1:3000/email", it connects at once, reconnects by itself after a transport loss,
// and stays down after the server disconnects it or refuses it. Events reach the handlers given to
// on() with their first argument; a refusal reaches the "error" handlers with its data object.
// Handlers may disconnect or destroy this socket.
class LiveSocket : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(const QJsonValue &payload)>;
    using AckHandler = std::function<void(const QJsonArray &arguments)>;

    explicit LiveSocket(const QString &address, QObject *parent = nullptr);
    // On a given manager (tests, or a caller that manages its own connections).
    LiveSocket(std::shared_ptr<LiveManager> manager, const QString &nsp, bool autoConnect = true,
               QObject *parent = nullptr);
    ~LiveSocket() override;

    QString nsp() const { return m_nsp; }
    // The server's id for this namespace connection; empty while not connected.
    QString id() const { return m_id; }
    bool isConnected() const { return m_state == State::Connected; }
    // True from open() until close(), a server disconnect or a refusal.
    bool isActive() const { return m_active; }
    std::shared_ptr<LiveManager> manager() const { return m_manager; }

    void on(const QString &event, Handler handler);
    void off(const QString &event);

    // Asks the server for the namespace (again after close()), and keeps asking after transport losses.
    void open();
    // Leaves the namespace; the socket stays down until open().
    void close();

    // Sends an event; held back until the server has accepted the namespace. Returns false for a reserved
    // event name or a socket without a usable address.
    bool emitEvent(const QString &event, const QJsonArray &arguments = {}, AckHandler ack = {});

Q_SIGNALS:
    void connected();
    void disconnected(const QString &reason);

private:
    friend class LiveManager;
    enum class State { Disconnected, Connecting, Connected };

    void onEngineOpen();
    void onEngineClose(const QString &reason);
    void onPacket(const SocketPacket &packet);
    void onEvent(const SocketPacket &packet);
    void deliver(const QString &event, const QJsonValue &payload);
    void release(bool notify, const QString &reason);

    std::shared_ptr<LiveManager> m_manager;
    QString m_nsp;
    QString m_id;
    State m_state = State::Disconnected;
    bool m_active = false;
    std::map<QString, std::vector<Handler>> m_handlers;
    qint64 m_nextAckId = 0;
    std::map<qint64, AckHandler> m_acks;
    QList<SocketPacket> m_sendBuffer;
};

} // namespace tovira::live
