#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace tovira::layout {

// Which places of the page frame are filled, for a given width and route.
struct LayoutPlan
{
    Q_GADGET
    QML_VALUE_TYPE(layoutPlan)
    Q_PROPERTY(bool titleBar MEMBER titleBar)
    Q_PROPERTY(bool folderBar MEMBER folderBar)
    Q_PROPERTY(bool topBar MEMBER topBar)
    Q_PROPERTY(bool bottomBar MEMBER bottomBar)
    Q_PROPERTY(bool composeButton MEMBER composeButton)

public:
    bool titleBar = false;      // custom title bar above the page (wide windows, desktop)
    bool folderBar = false;     // the page wrapped in the narrow folder bar ("/emails" only)
    bool topBar = false;        // narrow top bar: logo, search, avatar
    bool bottomBar = false;     // narrow bottom navigation bar
    bool composeButton = false; // floating compose button

    friend bool operator==(const LayoutPlan &, const LayoutPlan &) = default;
};

// The page frame's choice of bars. Narrow and wide both hold at exactly 1024, so both kinds of
// bars show there.
LayoutPlan planLayout(double width, const QString &route, bool desktop);

class LayoutRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    Q_INVOKABLE static tovira::layout::LayoutPlan plan(double width, const QString &route);
};

} // namespace tovira::layout
