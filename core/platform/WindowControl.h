#pragma once

#include <QColor>
#include <QSize>
#include <QtGlobal>

#include <functional>
#include <optional>

class QWindow;

namespace tovira::platform {

// Options applied by "wait until ready to show" before its follow-up runs.
struct WindowOptions
{
    std::optional<QSize> size;
    bool center = false;
    std::optional<QColor> backgroundColor;
    std::optional<bool> skipTaskbar;
    std::optional<bool> titleBarHidden;
};

// Control over the one application window. Requests are handled in the order they are issued;
// the program never looks at their outcome.
class WindowControl
{
public:
    virtual ~WindowControl() = default;

    // Binds the control to the window the UI created. Calls before this are ignored.
    virtual void attach(QWindow *window) = 0;
    virtual void ensureInitialized() = 0;
    // Applies the options (if any) once the window can be shown, then runs the follow-up.
    virtual void waitUntilReadyToShow(std::optional<WindowOptions> options, std::function<void()> then) = 0;

    virtual void setFrameless() = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void focus() = 0;
    virtual void close() = 0;
    virtual void minimize() = 0;
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    virtual void restore() = 0;
    virtual bool isMaximized() const = 0;
    virtual bool isVisible() const = 0;
    virtual void startDragging() = 0;
    virtual void startResizing(Qt::Edges edges) = 0;
    virtual void setResizable(bool resizable) = 0;
    virtual bool isResizable() const = 0;
    virtual void center() = 0;
    virtual void setBackgroundColor(QColor color) = 0;
    virtual void setSkipTaskbar(bool skip) = 0;
    virtual void setSize(QSize size) = 0;
};

} // namespace tovira::platform
