#pragma once

#include "domain/system/QmlSingleton.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>

#include <functional>

namespace tovira::layout {

// The shell's actions that reach beyond the views: log-out from the navigation rail and opening the
// compose panel from a Compose button that was placed without an action of its own.
class ShellActions : public QObject, public system::ProcessSingleton<ShellActions>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Signs the session out, shows "/login" and, on desktop, gives the window its log-out size.
    // Returns at once; the steps run in order.
    Q_INVOKABLE void logUserOut();
    QCoro::Task<> logUserOutSteps();

    // The title bar's close button. On desktop the window is hidden and the tray brings it back; when
    // the desktop shows no tray a hidden window could not be reached again, so it is minimised
    // instead. Elsewhere the window closes.
    Q_INVOKABLE void closeWindow();
    Q_INVOKABLE bool isDesktopPlatform() const;
    // Whether the desktop shows the tray icon.
    Q_INVOKABLE bool trayAvailable() const;

    // Opens the compose panel (the mailbox's compose selection).
    Q_INVOKABLE void selectCompose();
    // Ctrl+N: the page frame opens a new message, in its sheet on narrow windows and in place of the
    // open message on wide ones.
    Q_INVOKABLE void requestNewMessage() { Q_EMIT newMessageRequested(); }
    // Ctrl+Q: ends the program, as the tray's "Exit" does.
    Q_INVOKABLE void quit();

    // The session's log-out: the registered UserService forgets the stored token. Tests replace it.
    static std::function<QCoro::Task<>()> &sessionLogOut();
    // Opens the mailbox's compose panel (the registered EmailService's compose flag) and announces
    // it through `composeRequested`. Tests replace it.
    static std::function<void()> &composeSelection();

Q_SIGNALS:
    void composeRequested();
    void loggedOut();
    void newMessageRequested();

private:
    ShellActions() = default;
    friend class system::ProcessSingleton<ShellActions>;
};

} // namespace tovira::layout
