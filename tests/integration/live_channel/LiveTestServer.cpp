/*
 * Runs the server as a child process and talks to it in lines of JSON over its standard input and
 * output. start() must succeed first: it passes the ping timings through the environment and takes
 * the port from the first line printed. After that, command() writes a request with an id and
 * takes lines until one carries that id. Output is cut into lines as it arrives and queued in
 * m_lines, which both methods consume.
 */
#include "LiveTestServer.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

LiveTestServer::~LiveTestServer()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // A stopped process cannot notice that its stdin closed, so it has to run again before the
    // wait below.
    thaw();
    m_process.closeWriteChannel(); // the server exits when its stdin closes
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool LiveTestServer::start(int pingInterval, int pingTimeout)
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) {
        m_error = QStringLiteral("node is not installed (scripts/bootstrap installs it)");
        return false;
    }
    const QString sourceRoot = qEnvironmentVariable("TOVIRA_SOURCE_ROOT");
    const QDir serverDir(sourceRoot + QStringLiteral("/tests/integration/live_server"));
    // An empty root would make the path start at the top of the file system, so it is refused even
    // if something exists there.
    if (sourceRoot.isEmpty() ||
        !QFileInfo::exists(serverDir.filePath(QStringLiteral("node_modules/socket.io")))) {
        m_error =
            QStringLiteral("socket.io is not installed in %1 (run scripts/bootstrap)").arg(serverDir.path());
        return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LIVE_PING_INTERVAL"), QString::number(pingInterval));
    environment.insert(QStringLiteral("LIVE_PING_TIMEOUT"), QString::number(pingTimeout));
    m_process.setProcessEnvironment(environment);
    m_process.setWorkingDirectory(serverDir.path());
    // The server's error output goes to the test's own stderr and does not mix with the lines
    // parsed here.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
        m_buffer += m_process.readAllStandardOutput();
        qsizetype end;
        // A chunk may end inside a line: "ab\ncd" queues "ab" and leaves "cd" in the buffer until
        // its line break arrives.
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            m_lines << m_buffer.left(end);
            m_buffer.remove(0, end + 1);
        }
    });
    m_process.start(node, {QStringLiteral("server.js")});
    if (!m_process.waitForStarted(10000) || !waitForLine(10000)) {
        m_error = QStringLiteral("the test server did not start");
        return false;
    }
    m_port = m_lines.takeFirst().trimmed().toInt();
    // toInt() gives 0 for text that is not a number, so this also catches an unexpected first
    // line.
    if (m_port <= 0) {
        m_error = QStringLiteral("the test server printed no port");
        return false;
    }
    return true;
}

QString LiveTestServer::address(const QString &nsp) const
{
    // The root namespace adds nothing after the port; another, such as "/chat", is appended as it
    // is.
    return QStringLiteral("http://127.0.0.1:%1%2")
        .arg(m_port)
        .arg(nsp == QLatin1String("/") ? QString() : nsp);
}

bool LiveTestServer::waitForLine(int timeoutMs)
{
    // The wait also ends when the process does, so a crash is reported without sitting out the
    // timeout. The second test then tells a line from an exit.
    return QTest::qWaitFor([this] { return !m_lines.isEmpty() || m_process.state() == QProcess::NotRunning; },
                           timeoutMs) &&
           !m_lines.isEmpty();
}

QJsonObject LiveTestServer::command(QJsonObject request, int timeoutMs)
{
    const int id = m_nextId++;
    request.insert(QStringLiteral("id"), id);
    m_process.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < timeoutMs) {
        if (!waitForLine(int(timeoutMs - elapsed.elapsed())))
            break;
        const QJsonObject reply = QJsonDocument::fromJson(m_lines.takeFirst()).object();
        // Other lines are dropped. If request 3 timed out and its answer arrives while 4 is
        // waiting, the ids differ and the loop goes on with the time left. A line that is not JSON
        // reads as id 0, which no request has, as ids start at 1.
        if (reply.value(QStringLiteral("id")).toInt() == id)
            return reply;
    }
    return {};
}

void LiveTestServer::freeze()
{
    // The process id is 0 when nothing runs, and kill() with 0 would stop the test's own process
    // group.
    if (m_process.processId() > 0 && !m_frozen) {
        ::kill(pid_t(m_process.processId()), SIGSTOP);
        m_frozen = true;
    }
}

void LiveTestServer::thaw()
{
    // Does nothing unless frozen, so the destructor can call it unconditionally.
    if (m_process.processId() > 0 && m_frozen) {
        ::kill(pid_t(m_process.processId()), SIGCONT);
        m_frozen = false;
    }
}
