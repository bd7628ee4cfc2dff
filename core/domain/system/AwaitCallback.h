#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>

#include <functional>
#include <memory>
#include <optional>

namespace tovira::system {

// Lets a coroutine wait, through QCoro, for an operation that reports through a callback, as the
// platform plug-ins do. `start` runs at once; the callback may run inside it or later on the event
// loop. An answer given inside `start` is there without suspending; a later one resumes the
// coroutine from the event loop. A plug-in that calls back twice is ignored the second time.
//
//     const SecureStoreResult result = co_await awaitCallback<SecureStoreResult>(
//         [&](auto done) { store.read(key, std::move(done)); });
template<typename T>
QCoro::Task<T> awaitCallback(std::function<void(std::function<void(T)>)> start)
{
    struct Answer
    {
        QPromise<void> given;
        std::optional<T> value;
    };
    auto answer = std::make_shared<Answer>();
    QFuture<void> given = answer->given.future();
    answer->given.start();
    start([answer](T value) {
        if (answer->value)
            return;
        answer->value = std::move(value);
        answer->given.finish();
    });
    co_await given;
    co_return std::move(*answer->value);
}

// For callbacks that carry no value.
struct Done
{
};

} // namespace tovira::system
