#pragma once

#include "domain/system/QmlSingleton.h"

#include <QObject>
#include <QQmlEngine>

namespace tovira::utils {

// Width and height of the area the views are laid out in (the root window's content), in logical
// pixels. The root keeps them current.
class ScreenSize : public QObject, public system::ProcessSingleton<ScreenSize>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double screenWidth READ screenWidth WRITE setScreenWidth NOTIFY screenWidthChanged)
    Q_PROPERTY(double screenHeight READ screenHeight WRITE setScreenHeight NOTIFY screenHeightChanged)

public:
    double screenWidth() const { return m_width; }
    double screenHeight() const { return m_height; }
    void setScreenWidth(double width);
    void setScreenHeight(double height);

Q_SIGNALS:
    void screenWidthChanged();
    void screenHeightChanged();

private:
    ScreenSize() = default;
    friend class system::ProcessSingleton<ScreenSize>;
    double m_width = 0;
    double m_height = 0;
};

} // namespace tovira::utils
