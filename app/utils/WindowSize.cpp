#include "WindowSize.h"

#include "platform/PlatformRegistry.h"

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
        WindowManager::instance().notifyWindowStateChanged();
    });
}

} // namespace

void setWindowSize(int width, int height)
{
    request(WindowOptionSets::setWindowSize(width, height), {});
}

void prepareWindowAtStartup()
{
    auto &window = PlatformRegistry::windowControl();
    window.waitUntilReadyToShow(std::nullopt, [] { PlatformRegistry::windowControl().setFrameless(); });
}

void applyAfterSignInWindow()
{
    request(WindowOptionSets::afterSignIn(), [] { WindowManager::instance().setResizable(true); });
}

void applyAfterLogOutWindow()
{
    request(WindowOptionSets::afterLogOut(), [] { WindowManager::instance().setResizable(false); });
}

void applySessionExpiredWindow()
{
    setWindowSize(400, 600);
    WindowManager::instance().setResizable(true);
}

WindowManager &WindowManager::instance()
{
    static WindowManager *manager = new WindowManager(); // lives for the whole process
    return *manager;
}

WindowManager *WindowManager::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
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
