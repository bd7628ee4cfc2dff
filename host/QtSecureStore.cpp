#include "QtSecureStore.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#endif

using tovira::platform::SecureStoreResult;

namespace {

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
// QtKeychain reports a Secret Service that is not there as an unspecific error; asking the session bus
// tells that case apart, so the user can be told what is missing.
QString missingSecretService()
{
    const QString name = QStringLiteral("org.freedesktop.secrets");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return QStringLiteral("No D-Bus session bus, so no Secret Service (%1)").arg(name);
    QDBusConnectionInterface *busInterface = bus.interface();
    if (!busInterface)
        return QStringLiteral("No Secret Service (%1) on the session bus").arg(name);
    // An empty string means nothing is missing.
    if (busInterface->isServiceRegistered(name).value())
        return {};
    // A service that is not running may still be started by the bus on first use, so being
    // activatable counts as present.
    const QDBusReply<QStringList> activatable = busInterface->call(QStringLiteral("ListActivatableNames"));
    if (activatable.isValid() && activatable.value().contains(name))
        return {};
    return QStringLiteral("No Secret Service (%1) on the session bus").arg(name);
}
#else
// Without this check, unspecific errors keep the job's own text.
QString missingSecretService()
{
    return {};
}
#endif

SecureStoreResult resultOf(const QKeychain::Job &job)
{
    switch (job.error()) {
    case QKeychain::NoError:
        return {.ok = true};
    // A key with no entry is a success: a read leaves value at its default, and removing an absent
    // key does no harm.
    case QKeychain::EntryNotFound:
        return {.ok = true};
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
        return {.ok = false, .unavailable = true, .error = job.errorString()};
    default:
        // Asked only for unspecific errors, as the bus calls block until they are answered.
        if (const QString missing = missingSecretService(); !missing.isEmpty())
            return {.ok = false, .unavailable = true, .error = missing};
        return {.ok = false, .error = job.errorString()};
    }
}

// The keyring's requests, and the Secret Service round trips each one makes (a session with a key
// exchange, a search, the secret), run on a thread of their own, one after the other in the order
// they were asked: a slow keyring never holds the window, and the start's read of the session goes
// on while the root view loads, which holds the application's thread. Every QtKeychain job is made
// and run there, so its objects and callbacks all live on that thread.
class KeyringThread
{
public:
    // Made on first use and never destroyed: see parkForExit.
    static KeyringThread &instance()
    {
        static KeyringThread *thread = new KeyringThread;
        return *thread;
    }

    // Runs `work` on the keyring thread, after the work posted before it.
    void post(std::function<void()> work)
    {
        QMetaObject::invokeMethod(m_context, std::move(work), Qt::QueuedConnection);
    }

private:
    KeyringThread()
    {
        m_thread.setObjectName(QStringLiteral("Keyring"));
        m_context->moveToThread(&m_thread);
        m_thread.start();
        qAddPostRoutine(&KeyringThread::parkForExit);
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
        // The session bus is found through Qt's own connection first. Without a bus address in the
        // environment, both Qt and the Secret Service client (GLib) start one with `dbus-launch
        // --autolaunch`. Two of those at once, here and on the application's thread (whose
        // accessibility bridge asks for the bus as the event loop starts), hung the start: no window
        // within 20 s in one start of four under the sanitizers. Qt makes one bus connection at a
        // time, so GLib's later one finds the bus already running.
        post([] { QDBusConnection::sessionBus(); });
#endif
    }

    // As the application object goes, the thread is parked in a wait of its own instead of being
    // stopped. Stopping it would free its GLib main context, and with it what the Secret Service
    // client keeps there of its D-Bus work still under way (lost, as the leak checker reports); the
    // application's own context, where that work ran before, lives until the program ends. Parked,
    // the thread keeps its context, and wakes for nothing while the program's statics go.
    static void parkForExit()
    {
        KeyringThread &self = instance();
        self.post([&self] {
            self.m_parked.release();
            self.m_never.acquire();
        });
        // A request under way is finished first (a blocking bus query ends within its timeout).
        self.m_parked.tryAcquire(1, 30000);
    }

    QThread m_thread;
    QObject *m_context = new QObject; // lives on the keyring thread
    QSemaphore m_parked;
    QSemaphore m_never;
};

// Runs the job made by `makeJob` on the keyring thread and hands its result (a read's value with it)
// to `done` on the application's thread.
void runOnKeyringThread(std::function<QKeychain::Job *()> makeJob,
                        std::function<void(SecureStoreResult)> done)
{
    KeyringThread::instance().post([makeJob = std::move(makeJob), done = std::move(done)] {
        QKeychain::Job *job = makeJob();
        job->setAutoDelete(true);
        // Never the plaintext settings file QtKeychain could fall back to.
        job->setInsecureFallback(false);
        QObject::connect(job, &QKeychain::Job::finished, job, [done](QKeychain::Job *finished) {
            SecureStoreResult result = resultOf(*finished);
            auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(finished);
            if (read && read->error() == QKeychain::NoError)
                result.value = read->textData();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [done, result] { done(result); }, Qt::QueuedConnection);
        });
        job->start();
    });
}

// A job of the program's service on the entry `key` (made on the keyring thread).
template <typename JobType> JobType *jobOn(const QString &key)
{
    auto *job = new JobType(QtSecureStore::serviceName());
    job->setKey(key);
    return job;
}

} // namespace

// Entries are stored under this name; changing it would leave existing ones unfound.
QString QtSecureStore::serviceName()
{
    return QStringLiteral("Tovira");
}

void QtSecureStore::read(const QString &key, std::function<void(SecureStoreResult)> done)
{
    runOnKeyringThread([key] { return jobOn<QKeychain::ReadPasswordJob>(key); }, std::move(done));
}

void QtSecureStore::write(const QString &key, const QString &value,
                          std::function<void(SecureStoreResult)> done)
{
    runOnKeyringThread(
        [key, value] {
            auto *job = jobOn<QKeychain::WritePasswordJob>(key);
            job->setTextData(value);
            return job;
        },
        std::move(done));
}

void QtSecureStore::remove(const QString &key, std::function<void(SecureStoreResult)> done)
{
    runOnKeyringThread([key] { return jobOn<QKeychain::DeletePasswordJob>(key); }, std::move(done));
}
