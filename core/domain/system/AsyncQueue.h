#pragma once

#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <coroutine>
#include <deque>
#include <utility>

namespace tovira::system {

// Resumes a waiting coroutine from the event loop, never from inside the code that released it, so a
// release never runs someone else's continuation on its own stack. With a context object the resume
// is dropped if that object has gone by then; without one it goes through the application.
inline void resumeLater(std::coroutine_handle<> handle, QObject *context = nullptr)
{
    QObject *target = context ? context : QCoreApplication::instance();
    if (!target) {
        handle.resume(); // no event loop to give way to
        return;
    }
    QMetaObject::invokeMethod(target, [handle] { handle.resume(); }, Qt::QueuedConnection);
}

// First-in, first-out locks for coroutines, one line per key (one line in all when every caller
// uses the empty key): `co_await queue.acquire(key)` gives a Turn, and the holders of one key run one
// at a time in the order they asked. A free line is taken at once, without suspending; the next in
// line resumes from the event loop when the Turn is released or destroyed.
class AsyncQueue
{
public:
    // `context`: the object the waiting coroutines belong to (see resumeLater); none for the
    // application.
    explicit AsyncQueue(QObject *context = nullptr) : m_context(context), m_hasContext(context != nullptr) {}
    AsyncQueue(const AsyncQueue &) = delete;
    AsyncQueue &operator=(const AsyncQueue &) = delete;

    class Turn
    {
    public:
        Turn() = default;
        Turn(AsyncQueue *queue, QString key) : m_queue(queue), m_key(std::move(key)) {}
        Turn(Turn &&other) noexcept : m_queue(std::exchange(other.m_queue, nullptr)), m_key(std::move(other.m_key)) {}
        Turn &operator=(Turn &&other) noexcept
        {
            release();
            m_queue = std::exchange(other.m_queue, nullptr);
            m_key = std::move(other.m_key);
            return *this;
        }
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;
        ~Turn() { release(); }
        void release()
        {
            if (m_queue)
                std::exchange(m_queue, nullptr)->handOver(m_key);
        }

    private:
        AsyncQueue *m_queue = nullptr;
        QString m_key;
    };

    class Awaiter
    {
    public:
        Awaiter(AsyncQueue *queue, QString key) : m_queue(queue), m_key(std::move(key)) {}
        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> handle)
        {
            Line &line = m_queue->m_lines[m_key];
            if (!line.busy) {
                line.busy = true;
                return false; // free: continue at once
            }
            line.waiting.push_back(handle);
            return true;
        }
        Turn await_resume() { return Turn(m_queue, std::move(m_key)); }

    private:
        AsyncQueue *m_queue;
        QString m_key;
    };

    Awaiter acquire(QString key = {}) { return Awaiter(this, std::move(key)); }
    bool isBusy(const QString &key = {}) const { return m_lines.contains(key); }
    std::size_t waiting(const QString &key = {}) const
    {
        const auto it = m_lines.constFind(key);
        return it == m_lines.cend() ? 0 : it->waiting.size();
    }

private:
    struct Line
    {
        bool busy = false;
        std::deque<std::coroutine_handle<>> waiting;
    };

    void handOver(const QString &key)
    {
        const auto it = m_lines.find(key);
        if (it == m_lines.end())
            return;
        if (it->waiting.empty()) {
            m_lines.erase(it);
            return;
        }
        // The line stays busy: the turn passes straight to the next waiter.
        const std::coroutine_handle<> next = it->waiting.front();
        it->waiting.pop_front();
        if (m_hasContext && !m_context)
            return; // the owner has gone: nobody is left to resume into
        resumeLater(next, m_context);
    }

    QPointer<QObject> m_context;
    bool m_hasContext = false;
    QHash<QString, Line> m_lines;
};

} // namespace tovira::system
