#include "ThemeState.h"

#include "ToviraIcons.h"
#include "startup/AppStartup.h"

namespace tovira::theme {

namespace {
// Start-up puts the look asked for at launch in force through this step, before the first view.
void installThemeStep()
{
    system::AppStartup::themeStep() = [](bool light) { ThemeState::instance().setLightTheme(light); };
}
} // namespace

Q_CONSTRUCTOR_FUNCTION(installThemeStep)

ThemeState::ThemeState()
{
    // The icon font belongs to the look as much as the colours do; the theme in force is set up
    // before the first view is built, so this is where the font becomes available.
    ToviraIcons::loadFont();
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setDuration(200);
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { applyProgress(value.toDouble()); });
}

void ThemeState::setAnimationDuration(int ms)
{
    if (ms == m_animation.duration())
        return;
    m_animation.setDuration(std::max(ms, 0));
    Q_EMIT animationDurationChanged();
}

QColor ThemeState::pageBackgroundFor(bool light)
{
    return light ? QColor::fromRgba(0xFFFFFFFFu) : QColor::fromRgba(0xFF1D1B1Bu);
}

void ThemeState::changeTheme()
{
    m_from = m_current;
    m_fromBackground = m_pageBackground;
    m_isLightTheme = !m_isLightTheme;
    Q_EMIT isLightThemeChanged();
    m_animation.stop();
    if (m_animation.duration() == 0) {
        applyProgress(1.0);
        return;
    }
    m_animation.start();
}

void ThemeState::setLightTheme(bool light)
{
    m_animation.stop();
    const bool changed = light != m_isLightTheme;
    m_isLightTheme = light;
    m_from = m_isLightTheme ? AppTheme::light() : AppTheme::dark();
    m_fromBackground = pageBackgroundFor(light);
    applyProgress(1.0);
    if (changed)
        Q_EMIT isLightThemeChanged();
}

void ThemeState::applyProgress(double t)
{
    const AppTheme &target = m_isLightTheme ? AppTheme::light() : AppTheme::dark();
    m_current = m_from.lerp(target, t);
    m_pageBackground = lerpColor(m_fromBackground, pageBackgroundFor(m_isLightTheme), t);
    Q_EMIT currentChanged();
}

} // namespace tovira::theme
