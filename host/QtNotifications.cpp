#include "QtNotifications.h"

#include <QDebug>

void QtNotifications::show(const QString &id, const QString &title, const QString &body)
{
    Q_UNUSED(body)
    qInfo().noquote() << m_appName << "notification" << id << title;
}
