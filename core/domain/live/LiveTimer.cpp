/*
 * Implements the live channel's timers on QTimer: the source hands out single-shot timers, each
 * storing the callback given to start() and running it from the event loop.
 */
#include "LiveTimer.h"

#include <QTimer>

namespace tovira::live {

namespace {

class QtLiveTimer final : public LiveTimer
{
public:
    QtLiveTimer()
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The callback may destroy this timer; keep our own copy alive for the call.
            auto callback = m_callback;
            if (callback)
                callback();
        });
    }
    void start(int ms, std::function<void()> onTimeout) override
    {
        // A second start() replaces the stored callback as well as restarting the countdown.
        m_callback = std::move(onTimeout);
        m_timer.start(ms);
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_callback;
};

class QtLiveTimerSource final : public LiveTimerSource
{
public:
    std::unique_ptr<LiveTimer> createTimer() override { return std::make_unique<QtLiveTimer>(); }
};

} // namespace

LiveTimerSource &LiveTimerSource::system()
{
    // Created on first use and shared by all callers; it holds no state of its own.
    static QtLiveTimerSource source;
    return source;
}

} // namespace tovira::live
