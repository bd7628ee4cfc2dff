#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QStringList>

// The Socket.IO 4 server of tests/integration/live_server, run with node and driven over its stdin.
// Waits spin the event loop, so the client under test keeps working meanwhile.
class LiveTestServer
{
public:
    LiveTestServer() = default;
    ~LiveTestServer();

    // Starts the server; false (with the reason in error()) when node or its packages are missing.
    bool start(int pingInterval = 300, int pingTimeout = 200);
    int port() const { return m_port; }
    QString address(const QString &nsp = QStringLiteral("/")) const;
    QString error() const { return m_error; }

    // Sends one command and waits for its answer; an empty object when none came in time.
    QJsonObject command(QJsonObject request, int timeoutMs = 10000);
    QJsonObject stats() { return command({{QStringLiteral("cmd"), QStringLiteral("stats")}}); }

    // Freezes and thaws the whole server process: it neither pings nor answers while frozen.
    void freeze();
    void thaw();

private:
    bool waitForLine(int timeoutMs);

    QProcess m_process;
    QByteArray m_buffer;
    QList<QByteArray> m_lines;
    int m_port = 0;
    int m_nextId = 1;
    bool m_frozen = false;
    QString m_error;
};
