#pragma once

#include "Service.h"

#include <QCoroTask>

#include <memory>

namespace tovira::system {

// Registered only to guarantee that the platform preferences store is loaded before the services
// registered after it start. It keeps nothing.
class SharedPreferencesService : public Service
{
    Q_OBJECT
public:
    static QCoro::Task<std::unique_ptr<SharedPreferencesService>> init();
};

} // namespace tovira::system
