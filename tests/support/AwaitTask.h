#pragma once

#include <QCoroTask>
#include <QTest>

#include <exception>
#include <optional>

// Runs the event loop until a coroutine has finished and gives its result, or rethrows what it threw.
// (QCoro's own waitFor neither needs a default-constructible result nor passes exceptions on.)
// A coroutine that does not finish within the time-out ends the test program: its frame still
// refers to this function's locals.
template <typename T> T awaitTask(QCoro::Task<T> task, int timeoutMs = 20000)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    QCoro::Task<> running = runner();
    if (!QTest::qWaitFor([&done] { return done; }, timeoutMs))
        qFatal("awaitTask: the coroutine did not finish in time");
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void awaitTask(QCoro::Task<> task, int timeoutMs = 20000)
{
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    QCoro::Task<> running = runner();
    if (!QTest::qWaitFor([&done] { return done; }, timeoutMs))
        qFatal("awaitTask: the coroutine did not finish in time");
    if (error)
        std::rethrow_exception(error);
}
