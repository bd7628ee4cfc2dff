#include "ScreenSize.h"

namespace tovira::utils {

ScreenSize &ScreenSize::instance()
{
    static ScreenSize *size = new ScreenSize(); // lives for the whole process
    return *size;
}

ScreenSize *ScreenSize::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

void ScreenSize::setScreenWidth(double width)
{
    if (width == m_width)
        return;
    m_width = width;
    Q_EMIT screenWidthChanged();
}

void ScreenSize::setScreenHeight(double height)
{
    if (height == m_height)
        return;
    m_height = height;
    Q_EMIT screenHeightChanged();
}

} // namespace tovira::utils
