#include "StartMeasure.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace tovira::system {

namespace {

// The library's own clock, for systems without /proc.
const QElapsedTimer &loadedClock()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return clock;
}
[[maybe_unused]] const bool clockStartsAtLoad = (loadedClock(), true);

#if defined(__linux__)
// The process's start time, in clock ticks after boot: field 22 of /proc/self/stat. The command name
// (field 2) is in parentheses and may hold spaces, so fields are counted after its closing one.
qint64 processStartTicks()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // After the name: field 3 (state) is fields[0], so field 22 is fields[19].
    if (fields.size() < 20)
        return -1;
    bool ok = false;
    const qint64 ticks = fields.at(19).toLongLong(&ok);
    return ok ? ticks : -1;
}
#endif

// The item of that name in the visual tree under `item` (pages made by views may be owned by
// objects outside the window's own children).
QQuickItem *findVisual(QQuickItem *item, const QString &name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    const auto children = item->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findVisual(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

qint64 StartMeasure::millisecondsSinceProcessStart()
{
#if defined(__linux__)
    const qint64 ticks = processStartTicks();
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    timespec now{};
    if (ticks < 0 || perSecond <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return loadedClock().elapsed();
    const qint64 nowMs = qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    return nowMs - ticks * 1000 / perSecond;
#else
    // Elsewhere the clock starts when the library is loaded, a few milliseconds after the process.
    return loadedClock().elapsed();
#endif
}

bool StartMeasure::showsRows(QQuickWindow *window, QPointer<QQuickItem> &list)
{
    if (!window)
        return false;
    if (!list)
        list = findVisual(window->contentItem(), QStringLiteral("emailListView"));
    if (!list || !list->isVisible() || list->width() <= 0 || list->height() <= 0)
        return false;
    if (list->property("count").toInt() <= 0)
        return false;
    const auto *content = list->property("contentItem").value<QQuickItem *>();
    if (!content)
        return false;
    const auto items = content->childItems();
    return std::any_of(items.begin(), items.end(),
                       [](const QQuickItem *item) { return item->isVisible() && item->height() > 0; });
}

StartMeasure::StartMeasure(QQuickWindow *window) : QObject(window), m_window(window)
{
    // After the frame's animations and polish, on the UI thread: the rows this frame will show exist.
    connect(window, &QQuickWindow::afterAnimating, this, [this] {
        if (!m_rowsInFrame && showsRows(m_window, m_list))
            m_rowsInFrame = true;
    });
    // The frame is on screen (this may run on the render thread).
    connect(
        window, &QQuickWindow::frameSwapped, this,
        [this] {
            if (!m_rowsInFrame || m_done.exchange(true))
                return;
            const qint64 milliseconds = millisecondsSinceProcessStart();
            QMetaObject::invokeMethod(this, [this, milliseconds] { finish(milliseconds); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    // The watch starts with the event loop's first turn: the time before it is reported on its own.
    QTimer::singleShot(0, this, [this] {
        m_loopStartMs = millisecondsSinceProcessStart();
        m_watch.start();
    });
    QTimer::singleShot(GiveUpAfterMs, this, [this] {
        if (m_done.exchange(true))
            return;
        std::fprintf(stderr, "tovira --measure-start: no message rows were shown within %d s.\n", GiveUpAfterMs / 1000);
        std::fflush(stderr);
        QCoreApplication::exit(2);
    });
}

void StartMeasure::finish(qint64 milliseconds)
{
    m_watch.stop();
    // Every gap longer than a frame, on standard error, for whoever looks for the next one to mend.
    for (const auto &[length, end] : m_watch.stallList())
        std::fprintf(stderr, "tovira --measure-start: UI-thread gap of %.1f ms, ending %lld ms after process start\n",
                     length, static_cast<long long>(m_loopStartMs + qRound64(end)));
    std::fflush(stderr);
    std::printf("longest UI-thread gap: %.1f ms, ending %lld ms after process start; watched from %lld ms (the root view made); "
                "gaps over 16.7 ms: %d\n",
                m_watch.longestMs(), static_cast<long long>(m_loopStartMs + qRound64(m_watch.longestEndMs())),
                static_cast<long long>(m_loopStartMs), m_watch.stalls());
    std::printf("%lld\n", static_cast<long long>(milliseconds));
    std::fflush(stdout);
    QCoreApplication::exit(0);
}

} // namespace tovira::system
