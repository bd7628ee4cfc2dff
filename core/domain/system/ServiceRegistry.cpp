#include "ServiceRegistry.h"

#include "BackgroundTasks.h"

namespace tovira::system {

ServiceRegistry &ServiceRegistry::instance()
{
    static ServiceRegistry registry;
    return registry;
}

QStringList ServiceRegistry::registrationOrder() const
{
    QStringList names;
    for (const auto &entry : m_entries)
        names.append(entry.name);
    return names;
}

void ServiceRegistry::clear()
{
    while (!m_entries.empty()) {
        m_entries.back().service->onClose();
        // The work a service started without waiting (its closing included) ends while the service is
        // still here: nothing resumes into a destroyed service, and nothing is left suspended.
        waitForBackgroundTasks(std::chrono::seconds(10));
        Entry entry = std::move(m_entries.back());
        m_entries.pop_back();
    }
    waitForBackgroundTasks(std::chrono::seconds(10)); // and what was started with none registered
}

} // namespace tovira::system
