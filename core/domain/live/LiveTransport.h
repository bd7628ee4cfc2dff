#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace tovira::live {

// The WebSocket under an Engine.IO connection. One instance serves one connection attempt: after
// onClosed it is discarded and a new one is made for the next attempt.
class LiveTransport
{
public:
    struct Callbacks
    {
        std::function<void()> onOpened;
        std::function<void(const QString &)> onText;
        std::function<void(const QByteArray &)> onBinary;
        // Reported once, whether the socket failed to open or was closed after opening.
        std::function<void(const QString &reason)> onClosed;
    };

    virtual ~LiveTransport() = default;
    virtual void open(const QUrl &url, Callbacks callbacks) = 0;
    // Returns the number of bytes handed to the socket, or -1 when it is not open.
    virtual qint64 sendText(const QString &text) = 0;
    // Closes without reporting onClosed: the caller already knows.
    virtual void close() = 0;
};

using LiveTransportFactory = std::function<std::unique_ptr<LiveTransport>()>;

} // namespace tovira::live
