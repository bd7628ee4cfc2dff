#pragma once

#include <functional>
#include <memory>

namespace tovira::live {

// A single-shot timer the live channel arms and disarms. Behind an interface so that tests of the
// reconnection and ping logic advance a fake clock instead of sleeping.
class LiveTimer
{
public:
    virtual ~LiveTimer() = default;
    // Restarts the timer if it is already running.
    virtual void start(int ms, std::function<void()> onTimeout) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

class LiveTimerSource
{
public:
    virtual ~LiveTimerSource() = default;
    virtual std::unique_ptr<LiveTimer> createTimer() = 0;

    // QTimer-based timers on the current thread's event loop.
    static LiveTimerSource &system();
};

} // namespace tovira::live
