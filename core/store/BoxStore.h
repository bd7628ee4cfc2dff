#pragma once

#include "AsyncQueue.h"
#include "BoxObserver.h"
#include "TypeAdapter.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace tovira::store {

class EmailBox;
class TypeRegistry;
struct LoadResult;

// The store of boxes in one directory: the registered record types, and the boxes open in
// this process, each opened on first use and shared by everyone after that.
class BoxStore : public std::enable_shared_from_this<BoxStore>
{
public:
    // The directory may end with "/"; it is created, with its parents, when a box is first opened.
    static std::shared_ptr<BoxStore> create(const QString &directory);

    const QString &directory() const { return m_directory; }

    // Throws BoxError when the type id is outside 0 to 223 or already registered.
    void registerAdapter(std::shared_ptr<const TypeAdapter> adapter);
    const TypeRegistry &registry() const { return *m_registry; }

    // Opens the box on first use (its name lower-cased) and afterwards returns the same open box;
    // concurrent first uses share one opening. A failed opening goes to every waiter, and the next
    // use tries again.
    QCoro::Task<std::shared_ptr<EmailBox>> openBox(QString name);
    // The open box of that name, or nullptr.
    std::shared_ptr<EmailBox> openedBox(const QString &name) const;
    bool isOpening(const QString &name) const;

    // Closes every open box.
    QCoro::Task<> closeAll();

    // Called by an opening whose reading of a box file found a bad tail to cut off or undecodable
    // frames to pass over, with the file's path and what reading found, before anything is changed.
    // It may throw BoxError to refuse, which fails the opening and leaves the file as it is. The
    // application sets none (it repairs at once); the tools ask first.
    using DamageCheck = std::function<void(const QString &boxPath, const LoadResult &scan)>;
    void setDamageCheck(DamageCheck check) { m_damageCheck = std::move(check); }

    // Adds an observer of every box of this store, opened now or later (see BoxObserver). The store
    // keeps it weakly: an observer that is gone is skipped. A box already open is not told it opened.
    void addObserver(const std::shared_ptr<BoxObserver> &observer);

private:
    explicit BoxStore(QString directory);

    QString m_directory;
    std::shared_ptr<TypeRegistry> m_registry;
    DamageCheck m_damageCheck;
    std::shared_ptr<BoxObservers> m_observers = std::make_shared<BoxObservers>();
    std::map<QString, std::shared_ptr<EmailBox>> m_open;
    std::map<QString, std::shared_ptr<SharedOutcome<std::shared_ptr<EmailBox>>>> m_opening;
};

} // namespace tovira::store
