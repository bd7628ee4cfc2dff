#include "WebSocketTransport.h"

#include <QNetworkProxy>
#include <QWebSocket>

namespace tovira::live {

WebSocketTransport::~WebSocketTransport()
{
    release();
}

void WebSocketTransport::open(const QUrl &url, Callbacks callbacks)
{
    release();
    m_callbacks = std::move(callbacks);
    m_open = false;
    m_closedReported = false;
    m_socket = new QWebSocket();
    QWebSocket *socket = m_socket;
    if (m_maxIncomingMessageBytes > 0) {
        // QWebSocket refuses a larger message as it arrives (closing with "too much data"), before it
        // has gathered it in memory.
        socket->setMaxAllowedIncomingMessageSize(quint64(m_maxIncomingMessageBytes));
        socket->setMaxAllowedIncomingFrameSize(quint64(m_maxIncomingMessageBytes));
    }
    QObject::connect(socket, &QWebSocket::connected, socket, [this] {
        m_open = true;
        if (auto onOpened = m_callbacks.onOpened)
            onOpened();
    });
    QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [this](const QString &text) {
        if (auto onText = m_callbacks.onText)
            onText(text);
    });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, [this](const QByteArray &data) {
        if (auto onBinary = m_callbacks.onBinary)
            onBinary(data);
    });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket,
                     [this, socket](QAbstractSocket::SocketError) { reportClosed(socket->errorString()); });
    QObject::connect(socket, &QWebSocket::disconnected, socket, [this, socket] {
        const QString reason = socket->closeReason();
        reportClosed(reason.isEmpty() ? QStringLiteral("transport close") : reason);
    });
    socket->open(url);
}

qint64 WebSocketTransport::sendText(const QString &text)
{
    if (!m_socket || !m_open)
        return -1;
    return m_socket->sendTextMessage(text);
}

void WebSocketTransport::close()
{
    m_closedReported = true;
    release();
}

void WebSocketTransport::reportClosed(const QString &reason)
{
    if (m_closedReported)
        return;
    m_closedReported = true;
    m_open = false;
    auto onClosed = m_callbacks.onClosed;
    // The owner usually destroys this transport from onClosed; nothing of ours is touched after the call.
    if (onClosed)
        onClosed(reason);
}

void WebSocketTransport::release()
{
    if (!m_socket)
        return;
    QWebSocket *socket = m_socket;
    m_socket = nullptr;
    m_open = false;
    // We may be inside one of the socket's own signals: cut it off now, free it on the event loop.
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    socket->abort();
    socket->deleteLater();
}

} // namespace tovira::live
