#pragma once

#include <QString>
#include <QUrl>

namespace tovira::live {

// A configured live-channel address split the way the connection needs it: the Engine.IO WebSocket
// endpoint of the server, and the namespace, which is the path of the address.
struct LiveAddress
{
    QUrl engineUrl; // ws(s)://host[:port]/socket.io/?EIO=4&transport=websocket
    QString nsp;    // "/" when the address has no path
    bool valid = false;
    QString error; // why the address is unusable, when it is not valid

    static LiveAddress parse(const QString &address);
};

} // namespace tovira::live
