#pragma once

#include "domain/system/QmlSingleton.h"
#include "AppTheme.h"

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QVariantAnimation>

namespace tovira::theme {

// The light/dark choice of the application root and the theme in force. A change animates: the
// colours in between come from AppTheme::lerp. The choice is not stored; every run starts dark.
class ThemeState : public QObject, public system::ProcessSingleton<ThemeState>
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(bool isLightTheme READ isLightTheme NOTIFY isLightThemeChanged)
    Q_PROPERTY(tovira::theme::AppTheme current READ current NOTIFY currentChanged)
    Q_PROPERTY(QColor pageBackground READ pageBackground NOTIFY currentChanged)
    Q_PROPERTY(int animationDuration READ animationDuration WRITE setAnimationDuration NOTIFY animationDurationChanged)

public:
    bool isLightTheme() const { return m_isLightTheme; }
    AppTheme current() const { return m_current; }
    QColor pageBackground() const { return m_pageBackground; }
    int animationDuration() const { return m_animation.duration(); }
    void setAnimationDuration(int ms);

    // Flips between the dark and the light theme.
    Q_INVOKABLE void changeTheme();
    // Sets the choice without animating (start-up, tools).
    void setLightTheme(bool light);
    // The AppTheme of the theme in force.
    Q_INVOKABLE tovira::theme::AppTheme getTheme() const { return m_current; }

    static QColor pageBackgroundFor(bool light);

Q_SIGNALS:
    void isLightThemeChanged();
    void currentChanged();
    void animationDurationChanged();

private:
    ThemeState();
    friend class system::ProcessSingleton<ThemeState>;
    void applyProgress(double t);

    bool m_isLightTheme = false;
    AppTheme m_current = AppTheme::dark();
    QColor m_pageBackground = pageBackgroundFor(false);
    AppTheme m_from = AppTheme::dark();
    QColor m_fromBackground = pageBackgroundFor(false);
    QVariantAnimation m_animation;
};

} // namespace tovira::theme
