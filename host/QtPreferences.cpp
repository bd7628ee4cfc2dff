/*
 * Keeps preferences in a QSettings created by the first load(). Until then value() returns an
 * invalid QVariant and setValue() drops the write.
 */
#include "QtPreferences.h"

#include <QCoreApplication>
#include <QTimer>

void QtPreferences::load(std::function<void()> ready)
{
    if (!m_settings)
        m_settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                 QStringLiteral("Tovira"), QStringLiteral("Tovira"));
    // Queued even when the settings already exist, so ready runs from the event loop.
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(ready));
}

QVariant QtPreferences::value(const QString &key) const
{
    return m_settings ? m_settings->value(key) : QVariant();
}

void QtPreferences::setValue(const QString &key, const QVariant &value)
{
    if (m_settings)
        m_settings->setValue(key, value);
}
