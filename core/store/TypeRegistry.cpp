/*
 * Keeps the record adapters in two views: a table indexed by type byte, which owns them, and a
 * list of raw pointers in registration order, which is searched when a value is to be written.
 * Registration fills both together, because a pointer in the list is good only while the table
 * holds its adapter.
 */
#include "TypeRegistry.h"

#include "AttachmentAdapter.h"
#include "BinaryReader.h"
#include "BoxError.h"
#include "EmailAdapter.h"

#include <QRegularExpression>

#include <cstdlib>
#include <cxxabi.h>

namespace tovira::store {

void TypeAdapter::skip(BinaryReader &reader) const
{
    (void)read(reader);
}

void TypeRegistry::registerAdapter(std::shared_ptr<const TypeAdapter> adapter)
{
    const int typeId = adapter->typeId();
    if (typeId < 0 || typeId > MaxTypeId)
        throw BoxError(QStringLiteral("TypeId %1 not allowed. Type ids must be in the range 0 <= typeId <= %2.")
                           .arg(typeId)
                           .arg(MaxTypeId));
    // Both checks come before the first change, so a refused adapter leaves the registry as it
    // was.
    if (isRegistered(typeId))
        throw BoxError(QStringLiteral("There is already a TypeAdapter for typeId %1.").arg(typeId));
    // The raw pointer is taken before the move below empties `adapter`.
    m_inOrder.push_back(adapter.get());
    // Id 1 lands in slot 33, and the highest id, 223, in slot 255, the last of the table.
    m_byTypeByte[typeId + ReservedTypeBytes] = std::move(adapter);
}

bool TypeRegistry::isRegistered(int typeId) const
{
    return typeId >= 0 && typeId <= MaxTypeId && m_byTypeByte[typeId + ReservedTypeBytes] != nullptr;
}

const TypeAdapter &TypeRegistry::adapterForValue(const std::any &value) const
{
    // Exact matches get a full pass of their own first, so an adapter with a broad accepts()
    // cannot take a value whose own adapter was registered later.
    for (const TypeAdapter *adapter : m_inOrder) {
        if (adapter->valueType() == value.type())
            return *adapter;
    }
    for (const TypeAdapter *adapter : m_inOrder) {
        if (adapter->accepts(value))
            return *adapter;
    }
    throw BoxError(QStringLiteral("Cannot write, unknown type: %1. Did you forget to register an adapter?")
                       .arg(typeName(value.type())));
}

TypeRegistry TypeRegistry::mailRecords()
{
    TypeRegistry registry;
    registry.registerAdapter(std::make_shared<EmailAdapter>());
    registry.registerAdapter(std::make_shared<AttachmentAdapter>());
    return registry;
}

QString TypeRegistry::typeName(const std::type_info &type)
{
    int status = 0;
    char *demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : type.name());
    // The demangler allocates its result with malloc; on failure this frees null, which does
    // nothing.
    std::free(demangled);
    static const QRegularExpression namespaces(QStringLiteral("\\b(?:[A-Za-z_][A-Za-z0-9_]*::)+"));
    name.remove(QStringLiteral("(anonymous namespace)::"));
    name.remove(namespaces);
    // Records are held by shared pointer; name the record type itself.
    static const QRegularExpression sharedPointer(QStringLiteral("^shared_ptr<(.*)>$"));
    name.replace(sharedPointer, QStringLiteral("\\1"));
    return name;
}

} // namespace tovira::store
