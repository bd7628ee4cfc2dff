#pragma once

#include <QObject>

#include <functional>
#include <utility>

namespace tovira::system {

// The UI thread's background work that runs a slice a turn (the unread counts' recount, the search
// index's snapshot of the box) gives way while the rows a user is waiting for are being made: a new
// list's facts, read a slice a turn, and its first grouping, handed over from a worker. Between two
// of those steps every other slice ran first, a few milliseconds each, turn after turn: at 100,000
// messages the first rows waited some 15 ms for them.
class BackgroundSlices : public QObject
{
    Q_OBJECT

public:
    // While a hold lives, background slices wait. Movable; a moved-from hold holds nothing.
    class Hold
    {
    public:
        Hold();
        ~Hold();
        Hold(Hold &&other) noexcept : m_holds(std::exchange(other.m_holds, false)) {}
        Hold &operator=(Hold &&other) noexcept;
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

    private:
        bool m_holds = true;
    };

    // Whether a hold lives: a slice about to run waits instead (see whenFree).
    static bool held();
    // Runs `resume` on the UI thread once no hold is left, unless `context` is gone by then. Each
    // call runs its own `resume` once, so the caller checks there that its work is still to do.
    static void whenFree(QObject *context, std::function<void()> resume);

Q_SIGNALS:
    void freed();

private:
    static BackgroundSlices &instance();
    int m_holds = 0;
};

} // namespace tovira::system
