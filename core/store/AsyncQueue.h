#pragma once

#include "domain/system/AsyncQueue.h"

#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace tovira::store {

// Continues on the next turn of the event loop.
struct NextTurn
{
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { system::resumeLater(handle); }
    void await_resume() const noexcept {}
};

// The box's operations take their turns in one system::AsyncQueue.
using system::AsyncQueue;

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
            system::resumeLater(waiter);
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
