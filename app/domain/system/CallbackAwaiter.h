#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

namespace tovira::system {

// Lets a coroutine wait for an operation that reports through a callback, as the platform plug-ins
// do. The callback may run at once (inside `start`) or later on the event loop; either way the
// coroutine continues with the value it was given.
//
//     const SecureStoreResult result = co_await awaitCallback<SecureStoreResult>(
//         [&](auto done) { store.read(key, std::move(done)); });
template<typename T>
class CallbackAwaiter
{
public:
    using Start = std::function<void(std::function<void(T)>)>;

    explicit CallbackAwaiter(Start start) : m_start(std::move(start)), m_state(std::make_shared<State>()) {}

    bool await_ready() const noexcept { return false; }

    bool await_suspend(std::coroutine_handle<> handle)
    {
        m_state->handle = handle;
        m_state->starting = true;
        m_start([state = m_state](T value) {
            if (state->result)
                return; // a plug-in that calls back twice is ignored the second time
            state->result = std::move(value);
            if (!state->starting && state->handle)
                state->handle.resume();
        });
        m_state->starting = false;
        // Called back synchronously: continue without suspending.
        return !m_state->result.has_value();
    }

    T await_resume() { return std::move(*m_state->result); }

private:
    struct State
    {
        std::coroutine_handle<> handle;
        std::optional<T> result;
        bool starting = false;
    };
    Start m_start;
    std::shared_ptr<State> m_state;
};

template<typename T>
CallbackAwaiter<T> awaitCallback(typename CallbackAwaiter<T>::Start start)
{
    return CallbackAwaiter<T>(std::move(start));
}

// For callbacks that carry no value.
struct Done
{
};

} // namespace tovira::system
