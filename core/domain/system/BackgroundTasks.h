#pragma once

#include <QCoroTask>

#include <chrono>

namespace tovira::system {

// Work started without waiting for it: a view's request, a write nobody waits for, the store's
// closing. Each task is counted from its start to its end, and a failure is logged instead of lost.
// ServiceRegistry::clear lets the count reach zero before it removes a service, so no such task
// resumes into a service that has gone, and none is left suspended when a program or test ends.
// This is how views, live handlers and services start a coroutine they do not wait for.
void startInBackground(QCoro::Task<> task, const char *what);

// The same for a task whose result nobody reads.
template <typename T>
void startInBackground(QCoro::Task<T> task, const char *what)
{
    auto withoutResult = [](QCoro::Task<T> task) -> QCoro::Task<> { co_await std::move(task); };
    startInBackground(withoutResult(std::move(task)), what);
}

// Tasks started by startInBackground that have not ended yet.
int backgroundTaskCount();

// Runs the event loop until every background task has ended, or until `limit` has passed; false on
// time-out, with the count in the log (a task that never ends is a hang). For tests and tools: the
// running program never waits like this.
bool waitForBackgroundTasks(std::chrono::milliseconds limit);

} // namespace tovira::system
