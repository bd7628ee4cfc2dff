#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tovira::search {

// The index's own thread: runs jobs one at a time, in the order they were posted. Stopping lets the
// jobs that keep the index current (small batches of changes) run, drops the others (a rebuild is
// started again at the next start), sets `stopping` so that a running rebuild gives up, and joins.
class SearchIndexWorker
{
public:
    enum class AtStop { Run, Drop };

    SearchIndexWorker();
    ~SearchIndexWorker();
    SearchIndexWorker(const SearchIndexWorker &) = delete;
    SearchIndexWorker &operator=(const SearchIndexWorker &) = delete;

    void post(std::function<void()> job, AtStop atStop);
    // Returns once the thread has ended. Harmless twice.
    void stop();
    const std::atomic_bool &stopping() const { return m_stopping; }

private:
    struct Job
    {
        std::function<void()> run;
        AtStop atStop;
    };
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    std::atomic_bool m_stopping{false};
    std::thread m_thread;
};

} // namespace tovira::search
