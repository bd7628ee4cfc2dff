/*
 * Turns each read, write or remove into one QtKeychain job that reports through the caller's
 * callback. The methods set up the job and pass it to run(), which starts it and converts its
 * outcome with resultOf(). Failures are split into an unavailable store and other errors; where
 * the job's error is unspecific, the session bus decides between them.
 */
#include "QtSecureStore.h"

#include <qt6keychain/keychain.h>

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

template<typename JobType>
void run(JobType *job, std::function<void(SecureStoreResult)> done, bool isRead)
{
    // The job deletes itself once finished, so no caller keeps a pointer to it.
    job->setAutoDelete(true);
    // Never the plaintext settings file QtKeychain could fall back to.
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [done = std::move(done), isRead](QKeychain::Job *finished) {
        SecureStoreResult result = resultOf(*finished);
        // The cast is valid only for a read job, so isRead must agree with JobType.
        if (isRead && finished->error() == QKeychain::NoError)
            result.value = static_cast<QKeychain::ReadPasswordJob *>(finished)->textData();
        done(std::move(result));
    });
    job->start();
}

} // namespace

// Entries are stored under this name; changing it would leave existing ones unfound.
QString QtSecureStore::serviceName()
{
    return QStringLiteral("Tovira");
}

void QtSecureStore::read(const QString &key, std::function<void(SecureStoreResult)> done)
{
    auto *job = new QKeychain::ReadPasswordJob(serviceName());
    job->setKey(key);
    run(job, std::move(done), true);
}

void QtSecureStore::write(const QString &key, const QString &value, std::function<void(SecureStoreResult)> done)
{
    auto *job = new QKeychain::WritePasswordJob(serviceName());
    job->setKey(key);
    job->setTextData(value);
    run(job, std::move(done), false);
}

void QtSecureStore::remove(const QString &key, std::function<void(SecureStoreResult)> done)
{
    auto *job = new QKeychain::DeletePasswordJob(serviceName());
    job->setKey(key);
    run(job, std::move(done), false);
}
