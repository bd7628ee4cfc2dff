/*
 * Runs posted jobs on one thread, which starts with the object and ends in stop(). The queue and
 * the stop flag change only under the mutex, but a job runs with it released, so posting never
 * waits for a running job.
 */
#include "SearchIndexWorker.h"

#include <QDebug>

#include <exception>

namespace tovira::search {

SearchIndexWorker::SearchIndexWorker() : m_thread([this] { loop(); }) {}

SearchIndexWorker::~SearchIndexWorker()
{
    stop();
}

void SearchIndexWorker::post(std::function<void()> job, AtStop atStop)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_jobs.push_back({std::move(job), atStop});
    }
    m_wake.notify_one();
}

void SearchIndexWorker::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void SearchIndexWorker::loop()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            // Once stopping is set the wait no longer blocks, so the queue is drained first and
            // only an empty one ends the thread.
            if (m_jobs.empty())
                return; // stopping, nothing left
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            if (m_stopping && job.atStop == AtStop::Drop)
                continue;
        }
        try {
            job.run();
        } catch (const std::exception &error) {
            qWarning().noquote() << QStringLiteral("Search index: %1").arg(QString::fromLocal8Bit(error.what()));
        }
    }
}

} // namespace tovira::search
