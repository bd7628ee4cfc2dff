#include "QtSecureStore.h"

#include <qt6keychain/keychain.h>

using tovira::platform::SecureStoreResult;

namespace {

SecureStoreResult resultOf(const QKeychain::Job &job)
{
    switch (job.error()) {
    case QKeychain::NoError:
        return {.ok = true};
    case QKeychain::EntryNotFound:
        return {.ok = true};
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
        return {.ok = false, .unavailable = true, .error = job.errorString()};
    default:
        return {.ok = false, .error = job.errorString()};
    }
}

template<typename JobType>
void run(JobType *job, std::function<void(SecureStoreResult)> done, bool isRead)
{
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, job, [done = std::move(done), isRead](QKeychain::Job *finished) {
        SecureStoreResult result = resultOf(*finished);
        if (isRead && finished->error() == QKeychain::NoError)
            result.value = static_cast<QKeychain::ReadPasswordJob *>(finished)->textData();
        done(std::move(result));
    });
    job->start();
}

} // namespace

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
