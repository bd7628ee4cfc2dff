#pragma once

#include "platform/Tray.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include <memory>

// The tray icon. The menu is kept by us rather than handed to the icon, so that a left click can pop
// it up and a right click can show the window instead. An unread count is drawn on the icon as a
// badge in its lower right corner.
class QtTray final : public tovira::platform::Tray
{
public:
    bool setIcon(const QString &resourcePath) override;
    void setContextMenu(std::vector<tovira::platform::TrayMenuItem> items) override;
    void popUpContextMenu() override;
    void setEventHandler(std::function<void(const QString &)> handler) override;
    void setUnreadCount(int count, const QString &toolTip) override;
    bool isAvailable() const override;

private:
    void ensureIcon();

    QString m_iconPath;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menu;
    std::function<void(const QString &)> m_handler;
};
