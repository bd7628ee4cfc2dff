/*
 * Creates the tray icon on the first setIcon() that names an existing file, and passes its
 * activations to the handler as "click" or "right-click". setUnreadCount() draws its badge on a
 * fresh copy of the picture whose path setIcon() stored, so it does nothing before that and badges
 * never pile up.
 */
#include "QtTray.h"

#include <QCursor>
#include <QFile>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

void QtTray::ensureIcon()
{
    if (m_icon)
        return;
    m_icon = std::make_unique<QSystemTrayIcon>();
    // The handler is looked up at each activation, so it may be set or replaced after the icon
    // exists.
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
    m_iconPath = resourcePath;
    // Setting the icon again also removes a badge and its tooltip until the next setUnreadCount().
    m_icon->setIcon(QIcon(resourcePath));
    m_icon->setToolTip(QStringLiteral("Tovira"));
    m_icon->show();
    return true;
}

void QtTray::setContextMenu(std::vector<tovira::platform::TrayMenuItem> items)
{
    // Replacing the menu destroys the old one with its actions and their callbacks.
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

void QtTray::setUnreadCount(int count, const QString &toolTip)
{
    if (!m_icon || m_iconPath.isEmpty())
        return;
    m_icon->setToolTip(toolTip);
    if (count <= 0) {
        m_icon->setIcon(QIcon(m_iconPath));
        return;
    }
    // Drawn at 64 pixels; the tray scales it to its own size.
    QPixmap pixmap = QPixmap(m_iconPath).scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QString text = count > 99 ? QStringLiteral("99+") : QString::number(count);
    QFont font = painter.font();
    // Only "99+" exceeds two characters and gets the smaller font.
    font.setPixelSize(text.size() > 2 ? 22 : 28);
    font.setBold(true);
    painter.setFont(font);
    // Text 20 pixels wide gives max(36, 32) = 36, and 40 pixels gives 52.
    const int width = std::max(36, painter.fontMetrics().horizontalAdvance(text) + 12);
    const QRectF badge(pixmap.width() - width, pixmap.height() - 36, width, 36);
    painter.setPen(QPen(Qt::white, 3));
    painter.setBrush(QColor(0xD3, 0x2F, 0x2F));
    // Inset by half the 3-pixel pen, so the outline is not cut off at the pixmap's edge.
    painter.drawRoundedRect(badge.adjusted(1.5, 1.5, -1.5, -1.5), 16, 16);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, text);
    // Painting has to end before the pixmap is handed on.
    painter.end();
    m_icon->setIcon(QIcon(pixmap));
}

bool QtTray::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}
