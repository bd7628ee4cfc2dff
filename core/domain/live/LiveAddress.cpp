#include "LiveAddress.h"

#include <QUrlQuery>

namespace tovira::live {

LiveAddress LiveAddress::parse(const QString &address)
{
    LiveAddress result;
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        result.error = QStringLiteral("not an absolute address: %1").arg(address);
        return result;
    }
    const QString scheme = url.scheme().toLower();
    QString engineScheme;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("ws"))
        engineScheme = QStringLiteral("ws");
    else if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        engineScheme = QStringLiteral("wss");
    else {
        result.error = QStringLiteral("unsupported scheme \"%1\"").arg(url.scheme());
        return result;
    }

    result.nsp = url.path().isEmpty() ? QStringLiteral("/") : url.path();

    QUrl engine;
    engine.setScheme(engineScheme);
    engine.setHost(url.host());
    engine.setPort(url.port());
    // No user information: these connections carry no credentials.
    engine.setPath(QStringLiteral("/socket.io/"));
    // A query in the configured address goes to the server with the handshake, as the official client does.
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("EIO"));
    query.removeAllQueryItems(QStringLiteral("transport"));
    query.addQueryItem(QStringLiteral("EIO"), QStringLiteral("4"));
    query.addQueryItem(QStringLiteral("transport"), QStringLiteral("websocket"));
    engine.setQuery(query);
    result.engineUrl = engine;
    result.valid = true;
    return result;
}

} // namespace tovira::live
