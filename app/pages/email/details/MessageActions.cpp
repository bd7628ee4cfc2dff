/*
 * Turns the buttons, menu choices and keys of the message view into calls on the mail service
 * found in the registry. Reply and forward set the service's mode and compose flags and then
 * signal the view, while folder changes, pins and deletions go to MessageUndo, which keeps them
 * ready to be taken back. The open message is read from the service on each call, so no state is
 * stored here. The row-menu variants first open their message in a coroutine and then take the
 * same route.
 */
#include "MessageActions.h"

#include "MessageUndo.h"
#include "layout/ToviraSnackbar.h"
#include "domain/email/EmailService.h"
#include "domain/email/MailTags.h"
#include "domain/system/BackgroundTasks.h"
#include "domain/system/ServiceRegistry.h"

#include <QCoroTask>
#include <QQuickItem>

namespace tovira::pages {

namespace {

email::EmailService *mailService()
{
    return system::ServiceRegistry::instance().tryFind<email::EmailService>();
}

// The open message's id, or empty when no message is open (or there is no mail service).
QString openId(email::EmailService *service)
{
    return service ? service->selectedEmailId() : QString();
}

// Opens the message (unless it is open already), then replies to it or forwards it.
QCoro::Task<> openThen(QString id, bool forwarding)
{
    auto *service = mailService();
    if (!service)
        co_return;
    if (service->selectedEmailId() != id)
        co_await service->getEmail(id);
    // The fetch suspends this coroutine, so the selection is compared again: reply() and forward()
    // act on whatever message is open and would otherwise address the wrong one.
    if (service->selectedEmailId() != id)
        co_return; // not found, or the user opened another message meanwhile
    if (forwarding)
        MessageActions::instance().forward();
    else
        MessageActions::instance().reply();
}

// Matched by class name, which also covers derived types such as the TextField and TextArea of Qt
// Quick Controls. Read-only text does not count, so shortcuts still work while it has the focus.
// The item must not be null.
bool isEditableText(const QQuickItem *item)
{
    if (!item->inherits("QQuickTextInput") && !item->inherits("QQuickTextEdit"))
        return false;
    return !item->property("readOnly").toBool();
}

} // namespace

// With the tags {Trash} this is false and offersMove() is true; with {Inbox} it is the reverse;
// with neither tag both actions are offered.
bool MessageActions::offersTrash(const QStringList &tags)
{
    return !tags.contains(email::tag::Trash);
}

bool MessageActions::offersMove(const QStringList &tags)
{
    return !tags.contains(email::tag::Inbox);
}

void MessageActions::reply()
{
    auto *service = mailService();
    if (openId(service).isEmpty())
        return;
    // The mode is set before the form is turned on, so whoever reacts to the compose flag or to
    // the signal already finds it.
    service->setIsReplyingEmail(true);
    service->setIsComposeSelected(true);
    Q_EMIT composeRequested();
}

void MessageActions::forward()
{
    auto *service = mailService();
    if (openId(service).isEmpty())
        return;
    service->setIsForwardingEmail(true);
    service->setIsComposeSelected(true);
    Q_EMIT composeRequested();
}

void MessageActions::trash()
{
    auto *service = mailService();
    const QString id = openId(service);
    if (!id.isEmpty())
        MessageUndo::instance().trash(id);
}

void MessageActions::moveToInbox()
{
    auto *service = mailService();
    const QString id = openId(service);
    if (!id.isEmpty())
        MessageUndo::instance().moveToInbox(id);
}

void MessageActions::onMoveSelected(int value)
{
    if (value == 1)
        moveToInbox();
}

void MessageActions::composeWithAi()
{
    api::ToviraSnackbar::showInfoSnackbar();
}

void MessageActions::replyTo(const QString &id)
{
    if (!id.isEmpty())
        system::startInBackground(openThen(id, false), "Replying from the row menu");
}

void MessageActions::forwardOf(const QString &id)
{
    if (!id.isEmpty())
        system::startInBackground(openThen(id, true), "Forwarding from the row menu");
}

void MessageActions::togglePin()
{
    auto *service = mailService();
    const QString id = openId(service);
    if (id.isEmpty())
        return;
    // A non-empty id is taken to mean that selectedEmail() is not null.
    if (service->selectedEmail()->hasTag(email::tag::Pinned))
        MessageUndo::instance().unpin(id);
    else
        MessageUndo::instance().pin(id);
}

void MessageActions::askDeleteForGood(const QString &id)
{
    // The target is settled when the question is asked and travels with the signal, so the answer
    // can name the same message even if another was opened meanwhile.
    const QString target = id.isEmpty() ? openId(mailService()) : id;
    if (!target.isEmpty())
        Q_EMIT deleteForGoodRequested(target);
}

void MessageActions::deleteForGood(const QString &id)
{
    if (!id.isEmpty())
        MessageUndo::instance().deleteForGood(id);
}

bool MessageActions::isEditingText(QQuickItem *focusItem)
{
    // The focus may sit on an inner item, so its parents are tried too. A null focusItem skips the
    // loop and gives false.
    for (const QQuickItem *item = focusItem; item; item = item->parentItem()) {
        if (isEditableText(item))
            return true;
    }
    return false;
}

bool MessageActions::isInPopup(QQuickItem *focusItem)
{
    for (const QQuickItem *item = focusItem; item; item = item->parentItem()) {
        if (item->inherits("QQuickPopupItem"))
            return true;
    }
    return false;
}

bool MessageActions::keyReachesOpenMessage(QQuickItem *focusItem)
{
    // With no focus item the loop does not run and the key goes to the open message.
    for (const QQuickItem *item = focusItem; item; item = item->parentItem()) {
        if (isEditableText(item) || item->objectName() == QLatin1String("emailListView"))
            return false;
    }
    return true;
}

} // namespace tovira::pages
