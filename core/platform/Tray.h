#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace tovira::platform {

struct TrayMenuItem
{
    QString label;
    std::function<void()> onClick;
};

// The tray icon and its context menu. Events reach the handler by name ("click", "right-click").
class Tray
{
public:
    virtual ~Tray() = default;

    // False when the icon cannot be created (missing asset); the caller treats that as a start-up error.
    virtual bool setIcon(const QString &resourcePath) = 0;
    virtual void setContextMenu(std::vector<TrayMenuItem> items) = 0;
    virtual void popUpContextMenu() = 0;
    virtual void setEventHandler(std::function<void(const QString &event)> handler) = 0;
    // The inbox's unread count: the icon carries it as a badge (none for 0) and the tooltip reads
    // `toolTip`.
    virtual void setUnreadCount(int count, const QString &toolTip) = 0;
    // Whether the desktop shows tray icons at all.
    virtual bool isAvailable() const = 0;
};

} // namespace tovira::platform
