/*
 * Hands out one shared EmailBox per lower-cased name. openBox returns a box that is open, joins an
 * opening under way, or opens the box itself, registers it and tells the observers. m_opening and
 * m_open record those two states, and a box removes itself from m_open when it closes.
 */
#include "BoxStore.h"

#include "EmailBox.h"
#include "FrameCodec.h"
#include "TypeRegistry.h"

namespace tovira::store {

std::shared_ptr<BoxStore> BoxStore::create(const QString &directory)
{
    return std::shared_ptr<BoxStore>(new BoxStore(directory));
}

BoxStore::BoxStore(QString directory) : m_directory(std::move(directory)), m_registry(std::make_shared<TypeRegistry>())
{
}

void BoxStore::registerAdapter(std::shared_ptr<const TypeAdapter> adapter)
{
    m_registry->registerAdapter(std::move(adapter));
}

void BoxStore::addObserver(const std::shared_ptr<BoxObserver> &observer)
{
    // A fresh list, so that a box telling its observers never sees the list change under it.
    auto observers = std::make_shared<BoxObservers>();
    for (const std::weak_ptr<BoxObserver> &weak : *m_observers)
        if (!weak.expired())
            observers->push_back(weak);
    observers->push_back(observer);
    m_observers = std::move(observers);
    // Open boxes hold the old list, so each is switched to the new one; a box still opening gets
    // it at the end of openBox.
    for (auto &[name, box] : m_open)
        box->m_observers = m_observers;
}

std::shared_ptr<EmailBox> BoxStore::openedBox(const QString &name) const
{
    const auto it = m_open.find(name.toLower());
    return it == m_open.end() ? nullptr : it->second;
}

bool BoxStore::isOpening(const QString &name) const
{
    return m_opening.count(name.toLower()) > 0;
}

QCoro::Task<std::shared_ptr<EmailBox>> BoxStore::openBox(QString name)
{
    // Keeps the store alive while the coroutine is suspended.
    auto self = shared_from_this();
    // Step 1: the name, lower-cased; an open box or an opening under way is shared.
    name = name.toLower();
    if (auto box = openedBox(name))
        co_return box;
    if (const auto it = m_opening.find(name); it != m_opening.end()) {
        // (Operands of co_await are kept free of temporaries with destructors: GCC 12 destroys some
        // of them twice.)
        auto sharing = wait(it->second);
        co_return co_await sharing;
    }

    auto outcome = std::make_shared<SharedOutcome<std::shared_ptr<EmailBox>>>();
    // Entered before the first suspension, so a second call for the same name finds it and waits
    // instead of opening the file twice.
    m_opening.emplace(name, outcome);
    std::shared_ptr<EmailBox> box(new EmailBox(m_registry, name, m_directory));
    box->m_damageCheck = m_damageCheck;
    std::exception_ptr failure;
    try {
        co_await box->open();
    } catch (...) {
        failure = std::current_exception();
    }
    // Removed on failure as well, and before the waiters are told, so a later call can try again.
    m_opening.erase(name);
    if (failure) {
        outcome->setError(failure);
        std::rethrow_exception(failure);
    }
    // Step 8: register it as open.
    std::weak_ptr<BoxStore> store = self;
    // The weak pointer keeps the box from holding its store alive. The entry is erased only if it
    // is this very box, as another may have been opened under the name since.
    box->m_onClosed = [store](EmailBox *closed) {
        if (auto owner = store.lock()) {
            const auto it = owner->m_open.find(closed->name());
            if (it != owner->m_open.end() && it->second.get() == closed)
                owner->m_open.erase(it);
        }
    };
    m_open.emplace(name, box);
    box->m_observers = m_observers;
    // Observers hear of the box before callers sharing the opening receive it.
    box->tellObservers([&](BoxObserver &observer) { observer.boxOpened(*box); });
    outcome->setValue(box);
    co_return box;
}

QCoro::Task<> BoxStore::closeAll()
{
    auto self = shared_from_this();
    while (!m_open.empty()) {
        std::shared_ptr<EmailBox> box = m_open.begin()->second;
        // Taken out before the wait, so openBox no longer hands out a box that is closing. The
        // loop starts from begin() each time because the map may change during the wait.
        m_open.erase(m_open.begin());
        co_await box->close();
    }
}

} // namespace tovira::store
