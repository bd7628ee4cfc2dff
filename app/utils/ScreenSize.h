#pragma once

#include <QObject>
#include <QQmlEngine>

namespace tovira::utils {

// Width and height of the area the views are laid out in (the root window's content), in logical
// pixels. The root keeps them current.
class ScreenSize : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double screenWidth READ screenWidth WRITE setScreenWidth NOTIFY screenWidthChanged)
    Q_PROPERTY(double screenHeight READ screenHeight WRITE setScreenHeight NOTIFY screenHeightChanged)

public:
    static ScreenSize &instance();
    static ScreenSize *create(QQmlEngine *, QJSEngine *);

    double screenWidth() const { return m_width; }
    double screenHeight() const { return m_height; }
    void setScreenWidth(double width);
    void setScreenHeight(double height);

Q_SIGNALS:
    void screenWidthChanged();
    void screenHeightChanged();

private:
    ScreenSize() = default;
    double m_width = 0;
    double m_height = 0;
};

} // namespace tovira::utils
