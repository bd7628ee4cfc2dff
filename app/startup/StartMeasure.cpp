#include "StartMeasure.h"

#include "utils/ProcessClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cstdio>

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
    const long long kernel = utils::millisecondsSinceProcessStart();
    // Elsewhere the clock starts when the library is loaded, a few milliseconds after the process.
    return kernel >= 0 ? qint64(kernel) : loadedClock().elapsed();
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
