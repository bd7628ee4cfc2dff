#pragma once

// toviractl run as a separate program from the build tree, as a user runs it, for the tests of its
// commands.

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <csignal>
#include <sys/resource.h>

namespace toviractltest {

struct Run
{
    int status = -1; // -1: it did not start; -2: it crashed
    QByteArray out;
    QByteArray err;
};

struct RunOptions
{
    QByteArray input;             // its standard input, closed after
    qint64 limitFileSize = -1;    // the largest file it may write (RLIMIT_FSIZE), so that a write fails half-way
    QString timeZone;             // TZ for the tool, when set
};

inline QString toviractl()
{
    const QString root = qEnvironmentVariable("TOVIRA_BUILD_ROOT");
    return (root.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/../..") : root) + QStringLiteral("/bin/toviractl");
}

inline Run run(const QStringList &arguments, const RunOptions &options = {})
{
    QProcess process;
    if (!options.timeZone.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TZ"), options.timeZone);
        process.setProcessEnvironment(environment);
    }
    if (const qint64 limitFileSize = options.limitFileSize; limitFileSize >= 0) {
        process.setChildProcessModifier([limitFileSize] {
            ::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead of killing
            const rlimit limit{rlim_t(limitFileSize), rlim_t(limitFileSize)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    process.start(toviractl(), arguments);
    Run result;
    if (!process.waitForStarted(10000))
        return result;
    process.write(options.input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// One JSON object a line, as `box dump` and `search` print them.
inline QList<QJsonObject> objects(const QByteArray &jsonLines)
{
    QList<QJsonObject> list;
    for (const QByteArray &line : jsonLines.split('\n')) {
        if (!line.isEmpty())
            list << QJsonDocument::fromJson(line).object();
    }
    return list;
}

} // namespace toviractltest
