#pragma once

#include "Service.h"

namespace tovira::system {

// Registered at start-up for completeness of the service set; it holds no state and offers nothing.
class AuthService : public Service
{
    Q_OBJECT
};

} // namespace tovira::system
