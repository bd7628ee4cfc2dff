#pragma once

#include "Service.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <typeindex>
#include <vector>

namespace tovira::system {

class ServiceNotFoundError : public std::logic_error
{
public:
    explicit ServiceNotFoundError(const QString &typeName)
        : std::logic_error(QStringLiteral("No service of type %1 is registered").arg(typeName).toStdString())
    {
    }
};

// One instance per type, kept for the whole run and found by type.
class ServiceRegistry
{
public:
    static ServiceRegistry &instance();

    // Registers the service and runs its `onInit` before returning. When the type is already
    // registered, the first instance stays and the new one is dropped without `onInit`.
    template<typename T>
    T *put(std::unique_ptr<T> service)
    {
        if (T *existing = tryFind<T>())
            return existing;
        T *raw = service.get();
        m_entries.push_back({std::type_index(typeid(T)), typeNameOf<T>(), std::move(service)});
        raw->onInit();
        return raw;
    }

    // Waits for the asynchronous factory, then registers its result as `put` does.
    template<typename T, typename Factory>
    QCoro::Task<T *> putAsync(Factory factory)
    {
        std::unique_ptr<T> service = co_await factory();
        co_return put<T>(std::move(service));
    }

    // Throws ServiceNotFoundError for a type that was never registered.
    template<typename T>
    T *find() const
    {
        if (T *service = tryFind<T>())
            return service;
        throw ServiceNotFoundError(typeNameOf<T>());
    }

    template<typename T>
    T *tryFind() const
    {
        const std::type_index type(typeid(T));
        for (const auto &entry : m_entries) {
            if (entry.type == type)
                return static_cast<T *>(entry.service.get());
        }
        return nullptr;
    }

    template<typename T>
    bool isRegistered() const
    {
        return tryFind<T>() != nullptr;
    }

    // Class names of the registered services, in registration order.
    QStringList registrationOrder() const;

    // Removes every service, newest first, running `onClose` and then the event loop until the work
    // started without waiting (startInBackground) has ended. For tests and tools.
    void clear();

private:
    template<typename T>
    static QString typeNameOf()
    {
        const QString qualified = QString::fromLatin1(T::staticMetaObject.className());
        return qualified.mid(qualified.lastIndexOf(QLatin1Char(':')) + 1);
    }

    struct Entry
    {
        std::type_index type;
        QString name;
        std::unique_ptr<Service> service;
    };
    std::vector<Entry> m_entries;
};

} // namespace tovira::system
