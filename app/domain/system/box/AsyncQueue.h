#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace tovira::store {

namespace detail {
// Resumes a waiting coroutine from the event loop, never from inside the code that released it, so a
// release never runs someone else's continuation on its own stack.
inline void resumeLater(std::coroutine_handle<> handle)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}
} // namespace detail

// Continues on the next turn of the event loop.
struct NextTurn
{
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { detail::resumeLater(handle); }
    void await_resume() const noexcept {}
};

// A first-in, first-out lock for coroutines: `co_await queue.acquire()` gives a Turn; holders run one
// at a time, in the order they asked. A free queue is taken at once, without suspending.
class AsyncQueue
{
public:
    class Turn
    {
    public:
        Turn() = default;
        explicit Turn(AsyncQueue *queue) : m_queue(queue) {}
        Turn(Turn &&other) noexcept : m_queue(std::exchange(other.m_queue, nullptr)) {}
        Turn &operator=(Turn &&other) noexcept
        {
            release();
            m_queue = std::exchange(other.m_queue, nullptr);
            return *this;
        }
        ~Turn() { release(); }
        void release()
        {
            if (m_queue)
                std::exchange(m_queue, nullptr)->handOver();
        }

    private:
        AsyncQueue *m_queue = nullptr;
    };

    struct Awaiter
    {
        AsyncQueue &queue;
        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> handle)
        {
            if (!queue.m_busy) {
                queue.m_busy = true;
                return false; // free: continue at once
            }
            queue.m_waiters.push_back(handle);
            return true;
        }
        Turn await_resume() { return Turn(&queue); }
    };

    Awaiter acquire() { return Awaiter{*this}; }
    bool isBusy() const { return m_busy; }
    std::size_t waiting() const { return m_waiters.size(); }

private:
    void handOver()
    {
        if (m_waiters.empty()) {
            m_busy = false;
            return;
        }
        // The queue stays busy: the turn passes straight to the next waiter.
        const std::coroutine_handle<> next = m_waiters.front();
        m_waiters.pop_front();
        detail::resumeLater(next);
    }

    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};

// The outcome of one piece of work that several coroutines wait for (the first use of a box that is
// being opened). Waiters that come after it is settled continue at once.
template<typename T>
class SharedOutcome
{
public:
    void setValue(T value)
    {
        m_value = std::move(value);
        settle();
    }
    void setError(std::exception_ptr error)
    {
        m_error = std::move(error);
        settle();
    }
    bool isSettled() const { return m_settled; }

    struct Awaiter
    {
        std::shared_ptr<SharedOutcome> outcome;
        bool await_ready() const noexcept { return outcome->m_settled; }
        void await_suspend(std::coroutine_handle<> handle) { outcome->m_waiters.push_back(handle); }
        T await_resume()
        {
            if (outcome->m_error)
                std::rethrow_exception(outcome->m_error);
            return *outcome->m_value;
        }
    };

private:
    void settle()
    {
        m_settled = true;
        for (std::coroutine_handle<> waiter : std::exchange(m_waiters, {}))
            detail::resumeLater(waiter);
    }

    bool m_settled = false;
    std::optional<T> m_value;
    std::exception_ptr m_error;
    std::vector<std::coroutine_handle<>> m_waiters;
};

template<typename T>
typename SharedOutcome<T>::Awaiter wait(std::shared_ptr<SharedOutcome<T>> outcome)
{
    return {std::move(outcome)};
}

} // namespace tovira::store
