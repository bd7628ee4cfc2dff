/*
 * Turns each stage of the session into a window request and offers window control to the views.
 * The sized requests build their options in WindowOptionSets and mostly go through request(),
 * which shows and focuses the window once the platform reports it ready, then runs the stage's own
 * step. WindowManager keeps no window state here: it forwards to the platform's window control and
 * emits change signals so that listeners read again.
 */
#include "WindowSize.h"

#include "ScreenSize.h"
#include "platform/PlatformRegistry.h"

#include <QTimer>

namespace tovira::utils {

using platform::PlatformRegistry;
using platform::WindowOptions;

namespace WindowOptionSets {

platform::WindowOptions setWindowSize(int width, int height)
{
    return {.size = QSize(width, height),
            .center = true,
            .backgroundColor = QColor(Qt::transparent),
            .skipTaskbar = false,
            .titleBarHidden = true};
}

platform::WindowOptions afterSignIn()
{
    return {.size = QSize(1450, 800),
            .center = true,
            .backgroundColor = QColor(Qt::black),
            .skipTaskbar = false,
            .titleBarHidden = true};
}

platform::WindowOptions afterLogOut()
{
    return {.size = QSize(400, 600),
            .center = true,
            .backgroundColor = QColor(Qt::black),
            .skipTaskbar = false,
            .titleBarHidden = true};
}

} // namespace WindowOptionSets

namespace {

// The callback looks the window control up again rather than capturing the local reference. An
// empty extra step is allowed and skipped.
void request(WindowOptions options, std::function<void()> extra)
{
    auto &window = PlatformRegistry::windowControl();
    window.ensureInitialized();
    window.waitUntilReadyToShow(options, [extra = std::move(extra)] {
        auto &window = PlatformRegistry::windowControl();
        window.show();
        window.focus();
        if (extra)
            extra();
        // Comes after the extra step, so listeners read the state that step left behind.
        WindowManager::instance().notifyWindowStateChanged();
    });
}

} // namespace

void setWindowSize(int width, int height)
{
    request(WindowOptionSets::setWindowSize(width, height), {});
}

// Passes an empty callback, so unlike setWindowSize() it asks for neither show nor focus.
void sizeHiddenWindow(int width, int height)
{
    auto &window = PlatformRegistry::windowControl();
    window.ensureInitialized();
    window.waitUntilReadyToShow(WindowOptionSets::setWindowSize(width, height), {});
}

// Passes no options, so size and colours are left to later requests; only the frame is dealt with
// here.
void prepareWindowAtStartup()
{
    auto &window = PlatformRegistry::windowControl();
    window.waitUntilReadyToShow(std::nullopt, [] { PlatformRegistry::windowControl().setFrameless(); });
}

void applyAfterSignInWindow()
{
    applyAfterSignInWindow({});
}

void applyAfterSignInWindow(std::function<void()> whenSized)
{
    request(WindowOptionSets::afterSignIn(), [whenSized = std::move(whenSized)] {
        WindowManager::instance().setResizable(true);
        if (!whenSized)
            return;
        // A window already 1450 wide may have no width change to announce; without this check the
        // caller would wait the full 500 ms.
        const int width = WindowOptionSets::afterSignIn().size->width();
        if (ScreenSize::instance().screenWidth() == width) {
            whenSized();
            return;
        }
        // Whichever comes first: the new width, or the time a window manager may take to refuse it.
        auto *waiting = new QObject(&ScreenSize::instance());
        // Both the width signal and the timer can call this. deleteLater() takes effect only back
        // in the event loop, so the "done" property stops a second call in between. Deleting the
        // object then drops the connection and the pending timer call, since it is the context of
        // both.
        const auto finish = [waiting, whenSized] {
            if (waiting->property("done").toBool())
                return;
            waiting->setProperty("done", true);
            waiting->deleteLater();
            whenSized();
        };
        QObject::connect(&ScreenSize::instance(), &ScreenSize::screenWidthChanged, waiting, finish);
        QTimer::singleShot(500, waiting, finish);
    });
}

void applyAfterLogOutWindow()
{
    request(WindowOptionSets::afterLogOut(), [] { WindowManager::instance().setResizable(false); });
}

// Same 400 by 600 as after logging out, but with the transparent background of the general request
// and with resizing allowed.
void applySessionExpiredWindow()
{
    setWindowSize(400, 600);
    WindowManager::instance().setResizable(true);
}

bool WindowManager::isResizable() const
{
    return PlatformRegistry::windowControl().isResizable();
}

bool WindowManager::isMaximized() const
{
    return PlatformRegistry::windowControl().isMaximized();
}

void WindowManager::minimize()
{
    PlatformRegistry::windowControl().minimize();
}

// The signal is emitted without comparing the old and new state, so listeners must read
// isMaximized() instead of assuming a change.
void WindowManager::maximize()
{
    PlatformRegistry::windowControl().maximize();
    Q_EMIT maximizedChanged();
}

void WindowManager::unmaximize()
{
    PlatformRegistry::windowControl().unmaximize();
    Q_EMIT maximizedChanged();
}

void WindowManager::restore()
{
    PlatformRegistry::windowControl().restore();
    Q_EMIT maximizedChanged();
}

void WindowManager::show()
{
    PlatformRegistry::windowControl().show();
}

void WindowManager::hide()
{
    PlatformRegistry::windowControl().hide();
}

void WindowManager::focus()
{
    PlatformRegistry::windowControl().focus();
}

void WindowManager::close()
{
    PlatformRegistry::windowControl().close();
}

void WindowManager::startDragging()
{
    PlatformRegistry::windowControl().startDragging();
}

// The integer carries Qt::Edge flags combined by OR: top (1) and left (2) give 3, the top left
// corner.
void WindowManager::startResizing(int edges)
{
    PlatformRegistry::windowControl().startResizing(Qt::Edges(edges));
}

void WindowManager::setResizable(bool resizable)
{
    PlatformRegistry::windowControl().setResizable(resizable);
    Q_EMIT resizableChanged();
}

void WindowManager::notifyWindowStateChanged()
{
    Q_EMIT maximizedChanged();
    Q_EMIT resizableChanged();
}

} // namespace tovira::utils
