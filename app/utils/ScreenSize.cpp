/*
 * Stores the layout area's size and signals a dimension only when it differs, so repeated equal
 * writes wake no listeners.
 */
#include "ScreenSize.h"

namespace tovira::utils {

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
