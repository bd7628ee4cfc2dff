#pragma once

#include "domain/system/ServiceRegistry.h"

#include <QByteArray>
#include <QJSEngine>
#include <QtGlobal>

class QQmlEngine;

namespace tovira::system {

// The one way a C++ object becomes a QML singleton: a class marked QML_SINGLETON derives from one of
// these two, keeps its constructor private, and the engine's factory, create(), hands out the C++
// object, which C++ keeps owning (the engine never deletes it).

// One object for the whole process, made on first use and never destroyed, so that it outlives every
// engine and every static that refers to it. The class names this base a friend.
template <typename T>
class ProcessSingleton
{
public:
    static T &instance()
    {
        static T *object = new T(); // lives for the whole process
        return *object;
    }

    static T *create(QQmlEngine *, QJSEngine *)
    {
        T *object = &instance();
        QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
        return object;
    }
};

// The service of type T that start-up put in the service registry. A view that asks for it before it
// was registered gets nothing, and the log says so.
template <typename T>
class RegisteredSingleton
{
public:
    static T *create(QQmlEngine *, QJSEngine *)
    {
        T *service = ServiceRegistry::instance().tryFind<T>();
        if (!service) {
            const QByteArray name = T::staticMetaObject.className();
            qWarning("%s was used from a view before it was registered", name.mid(name.lastIndexOf(':') + 1).constData());
            return nullptr;
        }
        QJSEngine::setObjectOwnership(service, QJSEngine::CppOwnership);
        return service;
    }
};

} // namespace tovira::system
