/*
 * Decides whether this process is the one that runs, by trying for an exclusive lock on a file.
 * The winner keeps the descriptor open until it is destroyed, because that holds the lock, and
 * answers requests from its event loop. A loser drops its descriptor, connects to the winner's
 * socket, sends one line and blocks for the reply. The lock alone settles the role, so a failure
 * to listen still yields First, with the reason left in m_error.
 */
#include "SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray request = QByteArrayLiteral("activate\n");
const QByteArray answer = QByteArrayLiteral("ok\n");
// One budget for the whole exchange, not for each step: if connecting took 1200 ms, 3800 ms remain
// for writing and reading.
constexpr int answerWaitMs = 5000;

} // namespace

SingleInstance::SingleInstance(QString directory, QString name, QObject *parent)
    // A relative runtime directory would otherwise be taken by the local socket as relative to /tmp.
    : QObject(parent), m_directory(QDir(directory).absolutePath()), m_name(std::move(name))
{
}

SingleInstance::~SingleInstance()
{
    // The server goes first because closing it removes its socket file. With the lock released
    // earlier, a new program could already be listening there and lose its own file.
    if (m_server)
        m_server->close();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString SingleInstance::userDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

SingleInstance::Role SingleInstance::claim()
{
    QDir().mkpath(m_directory);
    const QByteArray lockPath = QFile::encodeName(m_directory + QLatin1Char('/') + m_name + QStringLiteral(".lock"));
    // O_CLOEXEC matters for the lock: a child program that inherited the descriptor would keep it
    // held after this process ends. O_NOFOLLOW makes the open fail when the lock path is a
    // symbolic link.
    m_lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat info;
    if (m_lockFd < 0 || ::fstat(m_lockFd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // Without a usable lock there is no telling whether another program runs: this one runs.
        m_error = QStringLiteral("cannot use %1 as a lock file").arg(QString::fromLocal8Bit(lockPath));
        if (m_lockFd >= 0)
            ::close(m_lockFd);
        m_lockFd = -1;
        return Role::First;
    }
    int locked;
    do {
        locked = ::flock(m_lockFd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0) {
        if (!listen())
            m_error = QStringLiteral("cannot listen for later starts: %1").arg(m_server->errorString());
        return Role::First;
    }
    ::close(m_lockFd);
    // The destructor closes any descriptor that is not negative, and the number may be reused by
    // then.
    m_lockFd = -1;
    return askFirstToActivate() ? Role::Activated : Role::NoAnswer;
}

bool SingleInstance::listen()
{
    // The lock is ours, so a socket file left here belongs to a program that has ended.
    const QString socketPath = m_directory + QLatin1Char('/') + m_name + QStringLiteral(".socket");
    QLocalServer::removeServer(socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // On failure m_server stays set, since claim() reads the error text from it.
    if (!m_server->listen(socketPath))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *client = m_server->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                // The request may arrive in pieces; without a full line yet, the next readyRead
                // tries again.
                if (!client->canReadLine())
                    return;
                const QByteArray line = client->readLine(64);
                if (line == request) {
                    client->write(answer);
                    // The reply is pushed out before the signal, so the waiting program does not
                    // depend on how long the connected slots take.
                    client->flush();
                    Q_EMIT activationRequested();
                }
                client->disconnectFromServer();
            });
        }
    });
    return true;
}

bool SingleInstance::askFirstToActivate()
{
    const QString socketPath = m_directory + QLatin1Char('/') + m_name + QStringLiteral(".socket");
    // The first program may hold the lock and not listen yet, for a moment at its own start.
    const QDeadlineTimer deadline(answerWaitMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime())))) {
            socket.write(request);
            if (!socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
                break;
            // Gathers the reply until a line is complete, the time is up or the connection ends.
            while (!socket.canReadLine() && socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            }
            if (socket.readLine(64) == answer)
                return true;
            // Only a failed connection is retried; once connected, a wrong or absent reply is
            // final.
            break;
        }
        // A connection to a missing socket fails at once, so without this pause the loop would
        // spin until the deadline.
        QThread::msleep(50);
    }
    m_error = QStringLiteral("another Tovira holds %1 but does not answer on %2")
                  .arg(m_directory + QLatin1Char('/') + m_name + QStringLiteral(".lock"), socketPath);
    return false;
}
