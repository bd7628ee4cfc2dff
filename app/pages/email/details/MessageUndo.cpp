/*
 * Applies a change to the list at once and keeps it in a single slot until it is undone or
 * committed. A folder change or deletion empties the slot through a commit, alters the record or
 * list, shows a notice and stores that notice's ticket; the notice's signals then lead either to
 * undo() or to the background send. Pins go to the service immediately and use the slot just for
 * the way back. A counter of running sends lets the quit and log-out paths wait for them, up to a
 * time limit.
 */
#include "MessageUndo.h"

#include "layout/ToviraSnackbar.h"
#include "domain/email/EmailService.h"
#include "domain/email/MailTags.h"
#include "domain/system/BackgroundTasks.h"
#include "domain/system/ServiceRegistry.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QEventLoop>
#include <QTimer>

namespace tovira::pages {

namespace {

email::EmailService *mailService()
{
    return system::ServiceRegistry::instance().tryFind<email::EmailService>();
}

// The row of a record that changed in place is drawn again, and the general notification follows.
void redraw(email::EmailService *service, const email::EmailPtr &record)
{
    service->emails()->notifyChanged(QList<email::EmailPtr>{record});
    service->notifyListeners();
}

} // namespace

MessageUndo::MessageUndo()
{
    auto &notices = api::ToviraSnackbar::instance();
    // Tickets tell the held change's notice from any other. A notice that ends after its change
    // was undone, committed or replaced no longer matches, so nothing is sent twice.
    connect(&notices, &api::ToviraSnackbar::ended, this, [this](int ticket) {
        if (m_held && m_held->ticket == ticket)
            commitHeld();
    });
    connect(&notices, &api::ToviraSnackbar::actionTriggered, this, [this](int ticket) {
        if (m_held && m_held->ticket == ticket)
            undo();
    });
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { commitBeforeQuit(); });
}

void MessageUndo::trash(const QString &id)
{
    auto *service = mailService();
    if (!service)
        return;
    const email::EmailPtr record = service->emails()->findById(id);
    if (!record)
        return;
    // Tested before retag(), so a refused trash leaves an earlier held change in place and still
    // undoable.
    if (record->hasTag(email::tag::Trash)) {
        api::ToviraSnackbar::showErrorSnackbar(QStringLiteral("Email already in trash."));
        return;
    }
    retag(id, {email::tag::Trash}, Change::Trash, trashedText());
}

void MessageUndo::moveToInbox(const QString &id)
{
    auto *service = mailService();
    if (!service)
        return;
    const email::EmailPtr record = service->emails()->findById(id);
    if (!record || record->hasTag(email::tag::Inbox))
        return; // already there: nothing changes and nothing is said
    retag(id, {email::tag::Inbox}, Change::Move, movedText());
}

// Shared by trash and move. The caller has already checked that there is a mail service and that
// the message is listed.
void MessageUndo::retag(const QString &id, const QStringList &tags, Change change, const QString &text)
{
    auto *service = mailService();
    // The earlier change must leave the slot first, since hold() overwrites it. The record is then
    // looked up afresh, because the send that starts here may touch the list.
    commitHeld();
    const email::EmailPtr record = service->emails()->findById(id);
    if (!record)
        return;
    // The old tags and whether the message was open are captured before the next lines replace the
    // tags and close the view; undo() could not restore them otherwise. The ticket stays 0 until
    // the notice exists.
    Held held{change, id, record, record->tags, service->selectedEmailId() == id, 0};
    record->tags = tags;
    // A folder change closes the open message, as it always has.
    service->updateSelectedEmail(nullptr);
    redraw(service, record);
    held.ticket = api::ToviraSnackbar::showSuccessWithAction(text, undoLabel());
    hold(std::move(held));
}

void MessageUndo::deleteForGood(const QString &id)
{
    auto *service = mailService();
    if (!service)
        return;
    commitHeld();
    const email::EmailPtr record = service->emails()->findById(id);
    if (!record) {
        // Not listed: there is nothing to put back, so it goes the plain way.
        service->remove(id);
        return;
    }
    // The record itself is kept, because after removeById() the list no longer has it and undo()
    // needs it to put the message back.
    Held held{Change::Delete, id, record, record->tags, service->selectedEmailId() == id, 0};
    service->emails()->removeById(id);
    service->updateSelectedEmail(nullptr);
    held.ticket = api::ToviraSnackbar::showSuccessWithAction(deletedText(), undoLabel());
    hold(std::move(held));
}

void MessageUndo::pin(const QString &id)
{
    auto *service = mailService();
    if (!service)
        return;
    const email::EmailPtr record = service->emails()->findById(id);
    // Worked out before the service call, which may set the tag itself. When the message is
    // already pinned, the earlier held change is neither sent nor replaced.
    const bool changes = record && !record->hasTag(email::tag::Pinned);
    if (changes)
        commitHeld();
    service->pin(id); // says "Email already pinned." itself when it is
    // The old tags stay empty and wasOpen false: undo() reverses a pin by calling unpin and
    // returns before it would read them.
    if (changes)
        hold({Change::Pin, id, record, {}, false, api::ToviraSnackbar::showSuccessWithAction(pinnedText(), undoLabel())});
}

void MessageUndo::unpin(const QString &id)
{
    auto *service = mailService();
    if (!service)
        return;
    const email::EmailPtr record = service->emails()->findById(id);
    const bool changes = record && record->hasTag(email::tag::Pinned);
    if (changes)
        commitHeld();
    service->unpin(id);
    if (changes)
        hold({Change::Unpin, id, record, {}, false, api::ToviraSnackbar::showSuccessWithAction(unpinnedText(), undoLabel())});
}

// The slot must be empty here, which callers ensure with commitHeld(); a folder change or deletion
// still in it would be overwritten and never sent.
void MessageUndo::hold(Held held)
{
    m_held = std::move(held);
    Q_EMIT canUndoChanged();
}

std::optional<MessageUndo::Held> MessageUndo::take()
{
    // The slot is emptied before the notice is withdrawn, so if withdrawing raises `ended`, the
    // handler finds nothing to commit.
    std::optional<Held> held = std::exchange(m_held, std::nullopt);
    if (held) {
        api::ToviraSnackbar::instance().withdraw(held->ticket);
        Q_EMIT canUndoChanged();
    }
    return held;
}

void MessageUndo::undo()
{
    std::optional<Held> held = take();
    auto *service = mailService();
    if (!held || !service)
        return;
    // A trash, move or deletion has not been sent while it is held, so restoring the local record
    // or list is enough. A pin was already sent and needs the opposite call.
    switch (held->change) {
    case Change::Trash:
    case Change::Move:
        held->record->tags = held->oldTags;
        redraw(service, held->record);
        break;
    case Change::Delete:
        // The list may have gained this message again since the deletion; the test avoids a second
        // row for the same id.
        if (!service->emails()->containsId(held->id))
            service->emails()->append({held->record});
        service->notifyListeners();
        break;
    case Change::Pin:
        service->unpin(held->id);
        return;
    case Change::Unpin:
        service->pin(held->id);
        return;
    }
    // The message reopens only if the change closed it and nothing else is open now, so a message
    // the user has opened since is not pushed aside.
    if (held->wasOpen && service->selectedEmailId().isEmpty())
        service->updateSelectedEmail(held->record);
}

void MessageUndo::clear()
{
    if (std::exchange(m_held, std::nullopt))
        Q_EMIT canUndoChanged();
}

// Does nothing when the slot is empty. For a held pin or unpin it merely ends the chance to undo,
// as sendNow() has no call left to make.
void MessageUndo::commitHeld()
{
    std::optional<Held> held = take();
    if (held)
        system::startInBackground(send(std::move(*held)), "Sending a change to a message");
}

QCoro::Task<> MessageUndo::send(Held held)
{
    auto *service = mailService();
    if (!service)
        co_return;
    // Counted before the first suspension. QCoro tasks start running when called, so the count is
    // already up when commitHeld() returns and the waiting methods can test it.
    ++m_sending;
    try {
        co_await sendNow(held);
    } catch (...) {
        // A failed send lowers the count as well; otherwise `allSent` would never come and each
        // later wait would last its full limit.
        sent();
        throw;
    }
    sent();
}

void MessageUndo::sent()
{
    // With two sends running the count goes 2, 1, 0, and the signal comes once, at 0.
    if (--m_sending == 0)
        Q_EMIT allSent();
}

QCoro::Task<> MessageUndo::sendNow(Held held)
{
    // Not checked for null again: send() has just done so, with no suspension in between.
    auto *service = mailService();
    switch (held.change) {
    case Change::Trash:
        co_await service->commitTrash(held.id);
        break;
    case Change::Move:
        co_await service->commitMoveToInbox(held.id);
        break;
    case Change::Delete:
        co_await service->commitDelete(held.id);
        break;
    case Change::Pin:
    case Change::Unpin:
        break; // sent when it was made
    }
}

void MessageUndo::commitBeforeQuit(std::chrono::milliseconds limit)
{
    commitHeld();
    // With nothing under way `allSent` would not come, and the loop would run until the deadline.
    // Sends started earlier count too, not just the one from commitHeld().
    if (m_sending == 0)
        return;
    // The main loop has already ended: this short loop lets the store and the backend answer.
    QEventLoop loop;
    connect(this, &MessageUndo::allSent, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(limit);
    loop.exec();
}

QCoro::Task<> MessageUndo::commitAndWait(std::chrono::milliseconds limit)
{
    commitHeld();
    if (m_sending == 0)
        co_return;
    // A timeout also resumes the coroutine, and the result is not examined, so the caller goes on
    // either way.
    co_await qCoro(this, &MessageUndo::allSent, limit);
}

} // namespace tovira::pages
