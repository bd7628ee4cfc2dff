#pragma once

#include "domain/system/QmlSingleton.h"
#include "platform/WindowControl.h"

#include <functional>

#include <QObject>
#include <QQmlEngine>

namespace tovira::utils {

// The fixed window option sets the program requests, one per situation.
namespace WindowOptionSets {
// Size, centred, transparent background, listed in the task bar, native title bar hidden.
platform::WindowOptions setWindowSize(int width, int height);
// 1450 × 800, centred, black, listed, native title bar hidden.
platform::WindowOptions afterSignIn();
// 400 × 600, centred, black, listed, native title bar hidden.
platform::WindowOptions afterLogOut();
} // namespace WindowOptionSets

// Requests the given size: once the window is ready it is shown, then focused. Returns at once.
void setWindowSize(int width, int height);
// The same option set applied to the window while it stays hidden: start-up gives the first route
// its size before the root's own setWindowSize shows the window. (Showing it here as well would
// raise it twice, a turn apart, over whatever the user opened in between.)
void sizeHiddenWindow(int width, int height);
// Start-up preparation: wait until the window can be shown, then make it frameless.
void prepareWindowAtStartup();
// After a Google sign-in: 1450 × 800, then show, focus and turn resizing on.
void applyAfterSignInWindow();
// As above, then `whenSized` once the window's new width has reached the views (or after half a
// second, for a window manager that keeps the old size): what is shown next is laid out for the
// grown window, never for the small login window in a corner of it.
void applyAfterSignInWindow(std::function<void()> whenSized);
// After a log-out from the navigation rail: 400 × 600, then show, focus and turn resizing off.
void applyAfterLogOutWindow();
// After the backend refused the session: 400 × 600 as setWindowSize, followed by turning resizing on.
void applySessionExpiredWindow();

// The window operations views use (title bar, resize edges, pages).
class WindowManager : public QObject, public system::ProcessSingleton<WindowManager>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool resizable READ isResizable NOTIFY resizableChanged)
    Q_PROPERTY(bool maximized READ isMaximized NOTIFY maximizedChanged)

public:
    bool isResizable() const;
    Q_INVOKABLE bool isMaximized() const;

    Q_INVOKABLE void setWindowSize(int width, int height) { tovira::utils::setWindowSize(width, height); }
    Q_INVOKABLE void minimize();
    Q_INVOKABLE void maximize();
    Q_INVOKABLE void unmaximize();
    Q_INVOKABLE void restore();
    Q_INVOKABLE void show();
    Q_INVOKABLE void hide();
    Q_INVOKABLE void focus();
    Q_INVOKABLE void close();
    Q_INVOKABLE void startDragging();
    // edges: a combination of Qt.TopEdge, Qt.LeftEdge, Qt.RightEdge, Qt.BottomEdge
    Q_INVOKABLE void startResizing(int edges);
    Q_INVOKABLE void setResizable(bool resizable);

    // Tells watchers that the window's state may have changed underneath them.
    void notifyWindowStateChanged();

Q_SIGNALS:
    void resizableChanged();
    void maximizedChanged();

private:
    WindowManager() = default;
    friend class system::ProcessSingleton<WindowManager>;
};

} // namespace tovira::utils
