#include "QtTray.h"

#include <QCursor>
#include <QFile>

void QtTray::ensureIcon()
{
    if (m_icon)
        return;
    m_icon = std::make_unique<QSystemTrayIcon>();
    QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
        if (!m_handler)
            return;
        if (reason == QSystemTrayIcon::Trigger)
            m_handler(QStringLiteral("click"));
        else if (reason == QSystemTrayIcon::Context)
            m_handler(QStringLiteral("right-click"));
    });
}

bool QtTray::setIcon(const QString &resourcePath)
{
    if (!QFile::exists(resourcePath))
        return false;
    ensureIcon();
    m_icon->setIcon(QIcon(resourcePath));
    m_icon->setToolTip(QStringLiteral("Tovira"));
    m_icon->show();
    return true;
}

void QtTray::setContextMenu(std::vector<tovira::platform::TrayMenuItem> items)
{
    m_menu = std::make_unique<QMenu>();
    for (auto &item : items) {
        QAction *action = m_menu->addAction(item.label);
        action->setEnabled(true);
        QObject::connect(action, &QAction::triggered, [onClick = std::move(item.onClick)] {
            if (onClick)
                onClick();
        });
    }
}

void QtTray::popUpContextMenu()
{
    if (m_menu)
        m_menu->popup(QCursor::pos());
}

void QtTray::setEventHandler(std::function<void(const QString &)> handler)
{
    m_handler = std::move(handler);
}

bool QtTray::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}
