#pragma once

#include "domain/system/QmlSingleton.h"

#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QString>
#include <QStringList>

namespace tovira::pages {

// What the open message's actions do: Reply and Forward turn the compose form on in their mode,
// Trash and Move change the message's folder (which closes the view), and the keys that reach them.
// The views forward their events here; every effect lands on the registered mail service.
class MessageActions : public QObject, public system::ProcessSingleton<MessageActions>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Which folder actions a message with these tags offers: Trash unless it is in the trash, Move
    // (to the inbox) unless it is in the inbox.
    Q_INVOKABLE static bool offersTrash(const QStringList &tags);
    Q_INVOKABLE static bool offersMove(const QStringList &tags);

    // Each acts on the open message and does nothing while none is open.
    Q_INVOKABLE void reply();
    Q_INVOKABLE void forward();
    Q_INVOKABLE void trash();
    Q_INVOKABLE void moveToInbox();
    // The pop-up's choice: 1 is "Inbox"; any other value does nothing.
    Q_INVOKABLE void onMoveSelected(int value);
    Q_INVOKABLE void composeWithAi();
    // The row menu's Reply and Forward: the message opens, then the form opens as for the open one.
    Q_INVOKABLE void replyTo(const QString &id);
    Q_INVOKABLE void forwardOf(const QString &id);
    // P on the open message: pins it, or unpins it when it is pinned.
    Q_INVOKABLE void togglePin();
    // Shift+Delete: asks (through `deleteForGoodRequested`) whether to delete this message for good;
    // the open message when `id` is empty.
    Q_INVOKABLE void askDeleteForGood(const QString &id = QString());
    // The answer was yes.
    Q_INVOKABLE void deleteForGood(const QString &id);

    // Whether a key pressed while `focusItem` has the focus is meant for the open message rather than
    // for the focused item: not while text is being edited, nor inside the message list, whose rows
    // take Delete for themselves.
    Q_INVOKABLE static bool keyReachesOpenMessage(QQuickItem *focusItem);
    // Whether the focus is in a text field or editor that takes typed keys for itself.
    Q_INVOKABLE static bool isEditingText(QQuickItem *focusItem);
    // Whether the focus is inside a pop-up (a menu, a dialog, the compose sheet), which then has the
    // keys that close it.
    Q_INVOKABLE static bool isInPopup(QQuickItem *focusItem);

Q_SIGNALS:
    // Reply or Forward turned the compose form on; a narrow frame shows it in its sheet.
    void composeRequested();
    void deleteForGoodRequested(const QString &id);

private:
    MessageActions() = default;
    friend class system::ProcessSingleton<MessageActions>;
};

} // namespace tovira::pages
