#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>

namespace tovira::utils {

// Widths in logical pixels at which the layout changes. Only "laptop" is consulted.
namespace breakpoints {
inline constexpr int MobileSmall = 320;
inline constexpr int MobileMedium = 375;
inline constexpr int MobileLarge = 525;
inline constexpr int Tablet = 768;
inline constexpr int Laptop = 1024;
inline constexpr int LaptopLarge = 1440;
} // namespace breakpoints

// Both hold at exactly 1024.
namespace IsLaptop {
inline bool up(double screenWidth) { return screenWidth >= breakpoints::Laptop; }
inline bool down(double screenWidth) { return screenWidth <= breakpoints::Laptop; }
} // namespace IsLaptop

// The same rules for views.
class Breakpoints : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantMap breakpoints READ breakpointMap CONSTANT)
    Q_PROPERTY(int laptop READ laptop CONSTANT)

public:
    static QVariantMap breakpointMap();
    static int laptop() { return breakpoints::Laptop; }
    Q_INVOKABLE static bool isLaptopUp(double screenWidth) { return IsLaptop::up(screenWidth); }
    Q_INVOKABLE static bool isLaptopDown(double screenWidth) { return IsLaptop::down(screenWidth); }
};

} // namespace tovira::utils
