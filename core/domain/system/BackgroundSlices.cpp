#include "BackgroundSlices.h"

namespace tovira::system {

BackgroundSlices &BackgroundSlices::instance()
{
    static auto *slices = new BackgroundSlices; // never destroyed: a hold may end after static objects
    return *slices;
}

BackgroundSlices::Hold::Hold()
{
    ++instance().m_holds;
}

BackgroundSlices::Hold::~Hold()
{
    if (m_holds && --instance().m_holds == 0)
        Q_EMIT instance().freed();
}

BackgroundSlices::Hold &BackgroundSlices::Hold::operator=(Hold &&other) noexcept
{
    if (this != &other) {
        Hold released(std::move(*this)); // what this held ends here
        m_holds = std::exchange(other.m_holds, false);
    }
    return *this;
}

bool BackgroundSlices::held()
{
    return instance().m_holds > 0;
}

void BackgroundSlices::whenFree(QObject *context, std::function<void()> resume)
{
    if (!held()) {
        resume();
        return;
    }
    // Queued: the work resumes on a later turn, never inside the code that let the last hold go.
    connect(&instance(), &BackgroundSlices::freed, context, std::move(resume),
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
}

} // namespace tovira::system
