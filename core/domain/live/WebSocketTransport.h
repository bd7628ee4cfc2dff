#pragma once

#include "LiveTransport.h"

#include <QPointer>

class QWebSocket;

namespace tovira::live {

// LiveTransport on a QWebSocket. Text and binary frames are told apart by their opcode, which
// QWebSocket reports as two different signals.
class WebSocketTransport final : public LiveTransport
{
public:
    // Messages (and frames) larger than `maxIncomingMessageBytes` close the socket; 0 keeps Qt's limit.
    explicit WebSocketTransport(qint64 maxIncomingMessageBytes = 0) : m_maxIncomingMessageBytes(maxIncomingMessageBytes) {}
    ~WebSocketTransport() override;

    void open(const QUrl &url, Callbacks callbacks) override;
    qint64 sendText(const QString &text) override;
    void close() override;

private:
    void reportClosed(const QString &reason);
    void release();

    qint64 m_maxIncomingMessageBytes = 0;
    QPointer<QWebSocket> m_socket;
    Callbacks m_callbacks;
    bool m_open = false;
    bool m_closedReported = false;
};

} // namespace tovira::live
