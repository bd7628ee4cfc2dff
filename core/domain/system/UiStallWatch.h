#pragma once

// How long the UI thread is kept from its event loop while something runs on it: a 1 ms timer ticks
// on the thread, and the gaps between ticks show when nothing else could run there (no input, no
// frame). A thread that is free ticks every millisecond or so.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

namespace tovira::system {

class UiStallWatch
{
public:
    UiStallWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }

    void start()
    {
        m_longestNs = 0;
        m_longestEndNs = 0;
        m_busyNs = 0;
        m_stalls = 0;
        m_stallList.clear();
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }

    // Counts the time since the last tick as one more gap, so work that finishes the measured
    // operation is not left out.
    void stop()
    {
        tick();
        m_timer.stop();
    }

    // The longest time between two ticks.
    double longestMs() const { return m_longestNs / 1e6; }
    // When the longest gap ended, in milliseconds after `start`.
    double longestEndMs() const { return m_longestEndNs / 1e6; }
    // The time beyond the timer's own millisecond summed over every gap: how long the thread was
    // kept busy in all.
    double busyMs() const { return m_busyNs / 1e6; }
    // Gaps longer than a 60 Hz frame.
    int stalls() const { return m_stalls; }
    // Each of those gaps: its length and when it ended, in milliseconds after `start`.
    const std::vector<std::pair<double, double>> &stallList() const { return m_stallList; }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 gap = now - m_last;
        m_last = now;
        if (gap > m_longestNs) {
            m_longestNs = gap;
            m_longestEndNs = now;
        }
        m_busyNs += std::max<qint64>(0, gap - 1'000'000);
        if (gap > 16'700'000) {
            ++m_stalls;
            m_stallList.emplace_back(gap / 1e6, now / 1e6);
        }
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longestNs = 0;
    qint64 m_longestEndNs = 0;
    qint64 m_busyNs = 0;
    int m_stalls = 0;
    std::vector<std::pair<double, double>> m_stallList;
};

} // namespace tovira::system
