#pragma once

#include "domain/system/QmlSingleton.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace tovira::pages {

// What the mailbox screens do when the user acts on them: opening a message from its row or from the
// reply link, the swipe operations, folder choice, and the tab of the narrow folder bar. The views
// forward their events here; every effect lands on the registered mail service.
class MailActions : public QObject, public system::ProcessSingleton<MailActions>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The tab last chosen in the narrow folder bar; 0 shows the message list.
    Q_PROPERTY(int mobileTab READ mobileTab WRITE setMobileTab NOTIFY mobileTabChanged)

public:
    // Where a released swipe comes to rest.
    enum Settle { Closed = 0, StartOpen = 1, EndOpen = -1, Dismiss = 2 };
    Q_ENUM(Settle)

    int mobileTab() const { return m_mobileTab; }
    void setMobileTab(int tab);

    // A row was clicked at the given window width: on narrow windows the message gets its own page;
    // the compose and reply panels close, and the message opens (which clears its UNREAD tag).
    Q_INVOKABLE void onEmailPreviewClick(const QString &id, double windowWidth);
    // The reply link of the open message: shows the message it answers, as recorded in the open
    // message, without asking the store or the backend.
    Q_INVOKABLE void onEmailReplyClick(double windowWidth);
    // The subject of the message the open one answers, or empty when it holds no such record.
    Q_INVOKABLE QString replySubject() const;

    // Swipe operations. `redraw` asks the mail service to notify at once, for the gestures whose
    // result must show before the operation finishes.
    Q_INVOKABLE void pinEmail(const QString &id, bool redraw);
    Q_INVOKABLE void unpinEmail(const QString &id, bool redraw);
    Q_INVOKABLE void trashEmail(const QString &id, bool redraw);
    Q_INVOKABLE void deleteEmail(const QString &id, bool redraw);
    // The start pane's action: delete for a message already in the trash, trash otherwise.
    Q_INVOKABLE void runStartAction(const QString &id, bool trashed, bool redraw);

    // Where a row released at `offset` (positive towards the end edge) comes to rest. Each pane is
    // half the row; past three quarters of the width the start pane dismisses the row.
    Q_INVOKABLE static int settle(double offset, double width, bool hasEndPane);

    // The window's width changed. Widened past the laptop breakpoint, a message's own page gives way
    // to the desktop mailbox, which shows the same message beside the list.
    void followWindowWidth(double windowWidth);

    Q_INVOKABLE void selectFolder(int menu);
    // Ctrl+1 to Ctrl+5: the folder at this place of the folder menu (Inbox, Draft, Sent, Trash, Spam).
    // The folder menu hears `folderChosen` and highlights it as if it had been clicked.
    Q_INVOKABLE void chooseFolderAt(int position);
    // The folder of each place of the folder menu, top to bottom.
    static int folderAt(int position);
    // Closes the open message (the folder menu does this after each of its builds).
    Q_INVOKABLE void clearSelectedEmail();

Q_SIGNALS:
    void mobileTabChanged();
    void folderChosen(int position);

private:
    MailActions();
    friend class system::ProcessSingleton<MailActions>;
    int m_mobileTab = 0;
};

} // namespace tovira::pages
