/*
 * Holds the process's one list of services and closes them from its back to its front.
 */
#include "ServiceRegistry.h"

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
        Entry entry = std::move(m_entries.back());
        // Taken off the list before onClose runs, so the loop also reaches any entry that call
        // adds.
        m_entries.pop_back();
        entry.service->onClose();
    }
}

} // namespace tovira::system
