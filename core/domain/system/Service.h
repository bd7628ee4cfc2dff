#pragma once

#include <QObject>

namespace tovira::system {

// A long-lived object kept in the service registry. `onInit` runs once, synchronously, when the
// object is registered; `onClose` when it is removed (which a running program never does).
// Observable fields are Qt properties; screens watch their NOTIFY signals.
class Service : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void onInit() {}
    virtual void onClose() {}
};

} // namespace tovira::system
