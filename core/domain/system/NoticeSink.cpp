/*
 * Keeps one process-wide provider function and asks it for the sink at every report. A notice goes
 * to the Qt log when no provider is installed or the provider returns null.
 */
#include "NoticeSink.h"

#include <QtGlobal>

#include <atomic>

namespace tovira::system {

namespace {
std::atomic<NoticeSink::Provider> s_provider{nullptr};
} // namespace

NoticeSink::Provider NoticeSink::install(Provider provider)
{
    // The swap is one atomic step, so the caller gets exactly the provider it displaced.
    return s_provider.exchange(provider);
}

NoticeSink *NoticeSink::current()
{
    // Read once into a local: the test and the call use the same pointer even if install() runs
    // between them.
    const Provider provider = s_provider.load();
    return provider ? provider() : nullptr;
}

namespace notices {

void error(const QString &message)
{
    if (NoticeSink *sink = NoticeSink::current())
        sink->error(message);
    else
        qWarning("notice (error) with no notice sink: %s", qUtf8Printable(message));
}

void success(const QString &message)
{
    if (NoticeSink *sink = NoticeSink::current())
        sink->success(message);
    else
        qInfo("notice (success) with no notice sink: %s", qUtf8Printable(message));
}

void info(const QString &message)
{
    if (NoticeSink *sink = NoticeSink::current())
        sink->info(message);
    else
        qInfo("notice (info) with no notice sink: %s", qUtf8Printable(message));
}

} // namespace notices

} // namespace tovira::system
