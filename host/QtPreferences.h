#pragma once

#include "platform/Preferences.h"

#include <QSettings>

#include <memory>

// Preferences in QSettings (an INI file under the user's configuration directory).
class QtPreferences final : public tovira::platform::Preferences
{
public:
    void load(std::function<void()> ready) override;
    QVariant value(const QString &key) const override;
    void setValue(const QString &key, const QVariant &value) override;

private:
    std::unique_ptr<QSettings> m_settings;
};
