/*
 * Holds one complete colour set as a copyable value that QML reads by property name and C++ walks
 * by index. Each slot appears as a property and as a public field, and again in the member and
 * name tables behind slotMembers() and slotNames(). light() and dark() supply the fixed sets;
 * lerp() returns a new set between two of them and modifies neither.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <array>

namespace tovira::theme {

// The forty named colour slots every themed view paints with. There are exactly two instances,
// light and dark; views take a slot by name from the theme in force and hold no colours of their own.
class AppTheme
{
    // A gadget has properties but no signals, so a binding cannot watch a single slot. Views
    // update because ThemeState replaces its whole current value and emits currentChanged.
    Q_GADGET
    QML_VALUE_TYPE(appTheme)
    Q_PROPERTY(QColor purpleBackground MEMBER purpleBackground CONSTANT)
    Q_PROPERTY(QColor purpleForeground MEMBER purpleForeground CONSTANT)
    Q_PROPERTY(QColor greyBackground MEMBER greyBackground CONSTANT)
    Q_PROPERTY(QColor greyForeground MEMBER greyForeground CONSTANT)
    Q_PROPERTY(QColor tagBackground MEMBER tagBackground CONSTANT)
    Q_PROPERTY(QColor tagText MEMBER tagText CONSTANT)
    Q_PROPERTY(QColor greenBackground MEMBER greenBackground CONSTANT)
    Q_PROPERTY(QColor greenForeground MEMBER greenForeground CONSTANT)
    Q_PROPERTY(QColor background MEMBER background CONSTANT)
    Q_PROPERTY(QColor surface MEMBER surface CONSTANT)
    Q_PROPERTY(QColor searchBackground MEMBER searchBackground CONSTANT)
    Q_PROPERTY(QColor surfaceVariant MEMBER surfaceVariant CONSTANT)
    Q_PROPERTY(QColor hoverBackground MEMBER hoverBackground CONSTANT)
    Q_PROPERTY(QColor textVariant MEMBER textVariant CONSTANT)
    Q_PROPERTY(QColor primaryText MEMBER primaryText CONSTANT)
    Q_PROPERTY(QColor secondaryText MEMBER secondaryText CONSTANT)
    Q_PROPERTY(QColor titleText MEMBER titleText CONSTANT)
    Q_PROPERTY(QColor fieldLine MEMBER fieldLine CONSTANT)
    Q_PROPERTY(QColor selectionMarker MEMBER selectionMarker CONSTANT)
    Q_PROPERTY(QColor inputBorder MEMBER inputBorder CONSTANT)
    Q_PROPERTY(QColor bottomBarLabel MEMBER bottomBarLabel CONSTANT)
    Q_PROPERTY(QColor bottomBarSelected MEMBER bottomBarSelected CONSTANT)
    Q_PROPERTY(QColor accent MEMBER accent CONSTANT)
    Q_PROPERTY(QColor icon MEMBER icon CONSTANT)
    Q_PROPERTY(QColor iconVariant MEMBER iconVariant CONSTANT)
    Q_PROPERTY(QColor iconActive MEMBER iconActive CONSTANT)
    Q_PROPERTY(QColor attachmentBackground MEMBER attachmentBackground CONSTANT)
    Q_PROPERTY(QColor buttonBackground MEMBER buttonBackground CONSTANT)
    Q_PROPERTY(QColor buttonForeground MEMBER buttonForeground CONSTANT)
    Q_PROPERTY(QColor accentVariant1 MEMBER accentVariant1 CONSTANT)
    Q_PROPERTY(QColor accentVariant2 MEMBER accentVariant2 CONSTANT)
    Q_PROPERTY(QColor separator MEMBER separator CONSTANT)
    Q_PROPERTY(QColor mutedVariant MEMBER mutedVariant CONSTANT)
    Q_PROPERTY(QColor menuText MEMBER menuText CONSTANT)
    Q_PROPERTY(QColor menuTextSelected MEMBER menuTextSelected CONSTANT)
    Q_PROPERTY(QColor accentVariant3 MEMBER accentVariant3 CONSTANT)
    Q_PROPERTY(QColor navRailForeground MEMBER navRailForeground CONSTANT)
    Q_PROPERTY(QColor logoText MEMBER logoText CONSTANT)
    Q_PROPERTY(QColor logoTextInverse MEMBER logoTextInverse CONSTANT)
    Q_PROPERTY(QColor highlight MEMBER highlight CONSTANT)

public:
    // The fields have no initial values: a default-constructed AppTheme holds invalid colours
    // until fromValues() or lerp() fills every slot.
    QColor purpleBackground;
    QColor purpleForeground;
    QColor greyBackground;
    QColor greyForeground;
    // Equal to greenBackground in the light set but darker than it in the dark set, so the two are
    // not interchangeable.
    QColor tagBackground;
    QColor tagText;
    QColor greenBackground;
    QColor greenForeground;
    QColor background;
    QColor surface;
    QColor searchBackground;
    // Equals background in the light set and surface in the dark one.
    QColor surfaceVariant;
    QColor hoverBackground;
    QColor textVariant;
    QColor primaryText;
    QColor secondaryText;
    QColor titleText;
    QColor fieldLine;
    QColor selectionMarker;
    // The same colour in both sets, so it does not move during a theme change.
    QColor inputBorder;
    QColor bottomBarLabel;
    QColor bottomBarSelected;
    QColor accent;
    QColor icon;
    // Matches icon in the light set only; in the dark set it is much lighter.
    QColor iconVariant;
    QColor iconActive;
    QColor attachmentBackground;
    QColor buttonBackground;
    QColor buttonForeground;
    // This and the other two accent variants equal accent in the light set but turn near-white in
    // the dark one, where accent keeps its colour.
    QColor accentVariant1;
    QColor accentVariant2;
    QColor separator;
    QColor mutedVariant;
    QColor menuText;
    QColor menuTextSelected;
    QColor accentVariant3;
    QColor navRailForeground;
    // Black in the light set and white in the dark one; logoTextInverse is the exact opposite.
    QColor logoText;
    QColor logoTextInverse;
    QColor highlight;

    // Both return a reference to a shared constant that lives until the program ends; copy it to
    // get a set that can be changed.
    static const AppTheme &light();
    static const AppTheme &dark();

    // Every slot interpolated channel by channel at t (0 gives this record, 1 the other).
    AppTheme lerp(const AppTheme &other, double t) const;
    // As above; when `other` does not hold an AppTheme the result is this record unchanged.
    Q_INVOKABLE tovira::theme::AppTheme lerp(const QVariant &other, double t) const;

    // The slots in declaration order, for code that walks all of them.
    static const std::array<QColor AppTheme::*, 40> &slotMembers();
    // Parallel to slotMembers(): index 0 is purpleBackground in both.
    static const std::array<const char *, 40> &slotNames();

    // Compares all forty slots, not identity, so a copy equals its source.
    friend bool operator==(const AppTheme &a, const AppTheme &b);
};

// Channel-wise linear interpolation, clamped to 0..255.
QColor lerpColor(const QColor &from, const QColor &to, double t);

} // namespace tovira::theme

// Lets a QVariant carry an AppTheme, which the QVariant overload of lerp() relies on. It has to
// stand outside the namespace, with the type's full name.
Q_DECLARE_METATYPE(tovira::theme::AppTheme)
