#include "BackgroundTasks.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <exception>

Q_LOGGING_CATEGORY(lcBackground, "tovira.background")

namespace tovira::system {

namespace {

int running = 0;
// The loop of waitForBackgroundTasks, while it waits.
QPointer<QEventLoop> waiting;

QCoro::Task<> runCounted(QCoro::Task<> task, const char *what)
{
    ++running;
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        qCWarning(lcBackground, "%s failed: %s", what, error.what());
    } catch (...) {
        qCWarning(lcBackground, "%s failed", what);
    }
    if (--running == 0 && waiting)
        waiting->quit();
}

} // namespace

void startInBackground(QCoro::Task<> task, const char *what)
{
    // The returned task is dropped at once; its frame frees itself when the work ends.
    runCounted(std::move(task), what);
}

int backgroundTaskCount()
{
    return running;
}

bool waitForBackgroundTasks(std::chrono::milliseconds limit)
{
    if (running == 0)
        return true;
    if (QCoreApplication::instance() && !waiting) {
        QEventLoop loop;
        QTimer deadline; // an object of its own: a pending single-shot would outlive the loop
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(limit);
        waiting = &loop;
        loop.exec();
        waiting = nullptr;
    }
    if (running == 0)
        return true;
    qCWarning(lcBackground, "%d background task(s) did not end within %lld ms", running,
              static_cast<long long>(limit.count()));
    return false;
}

} // namespace tovira::system
