/*
 * Builds the light and dark colour sets and blends, compares and enumerates them through one table
 * of member pointers. Everything hangs on position: entry i of slotMembers(), of slotNames() and
 * of both colour lists must mean the same slot. ThemeState calls lerp() for each animation step
 * with the target set and a progress value, and each slot then passes through lerpColor() and
 * lerpChannel(). The tables and both sets are function-local statics, built on first use and
 * shared by reference afterwards.
 */
#include "AppTheme.h"

#include <algorithm>
#include <cmath>

namespace tovira::theme {

namespace {

// Pairs each value with the member pointer at the same index, so values[0] goes to
// purpleBackground and values[39] to highlight. The colours carry no names here: two swapped lines
// in a list still compile and simply paint the wrong slots.
AppTheme fromValues(const std::array<QColor, 40> &values)
{
    AppTheme theme;
    for (std::size_t i = 0; i < values.size(); ++i)
        theme.*AppTheme::slotMembers()[i] = values[i];
    return theme;
}

int lerpChannel(int from, int to, double t)
{
    // The green channel of the background slot going from dark (27) to light (249) at t = 0.25
    // gives 27 + 222 * 0.25 = 82.5, which lround takes to 83. The clamp matters when t lies
    // outside 0..1: at t = 1.1 the sum is 271.2 and the result 255.
    const double value = from + (to - from) * t;
    return std::clamp(static_cast<int>(std::lround(value)), 0, 255);
}

} // namespace

// The single list that fromValues(), lerp() and operator== walk, so a slot left out of it would be
// neither filled, blended nor compared. The array size is fixed at 40: an extra entry does not
// compile, but a missing one leaves a null member pointer at the end, and applying that is
// undefined behaviour. Adding a slot means changing the size everywhere it is written, along with
// the property, the field, the name and both colours.
const std::array<QColor AppTheme::*, 40> &AppTheme::slotMembers()
{
    static const std::array<QColor AppTheme::*, 40> members = {
        &AppTheme::purpleBackground,
        &AppTheme::purpleForeground,
        &AppTheme::greyBackground,
        &AppTheme::greyForeground,
        &AppTheme::tagBackground,
        &AppTheme::tagText,
        &AppTheme::greenBackground,
        &AppTheme::greenForeground,
        &AppTheme::background,
        &AppTheme::surface,
        &AppTheme::searchBackground,
        &AppTheme::surfaceVariant,
        &AppTheme::hoverBackground,
        &AppTheme::textVariant,
        &AppTheme::primaryText,
        &AppTheme::secondaryText,
        &AppTheme::titleText,
        &AppTheme::fieldLine,
        &AppTheme::selectionMarker,
        &AppTheme::inputBorder,
        &AppTheme::bottomBarLabel,
        &AppTheme::bottomBarSelected,
        &AppTheme::accent,
        &AppTheme::icon,
        &AppTheme::iconVariant,
        &AppTheme::iconActive,
        &AppTheme::attachmentBackground,
        &AppTheme::buttonBackground,
        &AppTheme::buttonForeground,
        &AppTheme::accentVariant1,
        &AppTheme::accentVariant2,
        &AppTheme::separator,
        &AppTheme::mutedVariant,
        &AppTheme::menuText,
        &AppTheme::menuTextSelected,
        &AppTheme::accentVariant3,
        &AppTheme::navRailForeground,
        &AppTheme::logoText,
        &AppTheme::logoTextInverse,
        &AppTheme::highlight,
    };
    return members;
}

// Index i names the member at slotMembers()[i]. Nothing checks that the two lists agree, so they
// have to be edited together. A missing entry would leave a null pointer at the end.
const std::array<const char *, 40> &AppTheme::slotNames()
{
    static const std::array<const char *, 40> names = {
        "purpleBackground",
        "purpleForeground",
        "greyBackground",
        "greyForeground",
        "tagBackground",
        "tagText",
        "greenBackground",
        "greenForeground",
        "background",
        "surface",
        "searchBackground",
        "surfaceVariant",
        "hoverBackground",
        "textVariant",
        "primaryText",
        "secondaryText",
        "titleText",
        "fieldLine",
        "selectionMarker",
        "inputBorder",
        "bottomBarLabel",
        "bottomBarSelected",
        "accent",
        "icon",
        "iconVariant",
        "iconActive",
        "attachmentBackground",
        "buttonBackground",
        "buttonForeground",
        "accentVariant1",
        "accentVariant2",
        "separator",
        "mutedVariant",
        "menuText",
        "menuTextSelected",
        "accentVariant3",
        "navRailForeground",
        "logoText",
        "logoTextInverse",
        "highlight",
    };
    return names;
}

// Values are in slotMembers() order and written as 0xAARRGGBB: the first, 0xFFEDE5F6, is an opaque
// purpleBackground with red 237, green 229 and blue 246. A list that is too short still compiles
// and leaves the last slots as invalid colours.
const AppTheme &AppTheme::light()
{
    static const AppTheme theme = fromValues({
        QColor::fromRgba(0xFFEDE5F6u),
        QColor::fromRgba(0xFF6C569Bu),
        QColor::fromRgba(0xFFF1F1F1u),
        QColor::fromRgba(0xFF76767Bu),
        QColor::fromRgba(0xFFC1FFDEu),
        QColor::fromRgba(0xFF53AE82u),
        QColor::fromRgba(0xFFC1FFDEu),
        QColor::fromRgba(0xFF53AE82u),
        QColor::fromRgba(0xFFF9F9F9u),
        QColor::fromRgba(0xFFFFFFFFu),
        QColor::fromRgba(0xFFFFFFFFu),
        QColor::fromRgba(0xFFF9F9F9u),
        QColor::fromRgba(0xFFF5F5F5u),
        QColor::fromRgba(0xFF646464u),
        QColor::fromRgba(0xFF000000u),
        QColor::fromRgba(0xFF646464u),
        QColor::fromRgba(0xFF292D32u),
        QColor::fromRgba(0xFF131313u),
        QColor::fromRgba(0xFFFF1C60u),
        QColor::fromRgba(0xFF312F30u),
        QColor::fromRgba(0xFF292D32u),
        QColor::fromRgba(0xFFFF1C60u),
        QColor::fromRgba(0xFFFF1C60u),
        QColor::fromRgba(0xFF818181u),
        QColor::fromRgba(0xFF818181u),
        QColor::fromRgba(0xFFFF1C60u),
        QColor::fromRgba(0xFFF8F9FAu),
        QColor::fromRgba(0xFFFF1C60u),
        QColor::fromRgba(0xFFFFFFFFu),
        QColor::fromRgba(0xFFFF1C60u),
        QColor::fromRgba(0xFFFF1C60u),
        QColor::fromRgba(0xFFF1F1F1u),
        QColor::fromRgba(0xFFB5B5B5u),
        QColor::fromRgba(0xFF818181u),
        QColor::fromRgba(0xFFFF1C60u),
        QColor::fromRgba(0xFFFF1C60u),
        QColor::fromRgba(0xFF131313u),
        QColor::fromRgba(0xFF000000u),
        QColor::fromRgba(0xFFFFFFFFu),
        QColor::fromRgba(0xFFFF1C60u),
    });
    return theme;
}

// Same order as light(), so line n of both lists describes one slot. Some slots deliberately
// differ in only one theme's grouping: tagBackground and greenBackground are equal in light() but
// not here.
const AppTheme &AppTheme::dark()
{
    static const AppTheme theme = fromValues({
        QColor::fromRgba(0xFF4B3B6Bu),
        QColor::fromRgba(0xFFEDE5F6u),
        QColor::fromRgba(0xFF76767Bu),
        QColor::fromRgba(0xFFF5F5F7u),
        QColor::fromRgba(0xFF377155u),
        QColor::fromRgba(0xFF7AFFBFu),
        QColor::fromRgba(0xFFC1FFDEu),
        QColor::fromRgba(0xFFF5F5F7u),
        QColor::fromRgba(0xFF1D1B1Bu),
        QColor::fromRgba(0xFF1F1D1Du),
        QColor::fromRgba(0xFF1F1D1Du),
        QColor::fromRgba(0xFF1F1D1Du),
        QColor::fromRgba(0xFF2C2929u),
        QColor::fromRgba(0xFFF5F5F7u),
        QColor::fromRgba(0xFFF5F5F7u),
        QColor::fromRgba(0xFF76767Bu),
        QColor::fromRgba(0xFF818181u),
        QColor::fromRgba(0xFF989899u),
        QColor::fromRgba(0xFFFF1C60u),
        QColor::fromRgba(0xFF312F30u),
        QColor::fromRgba(0xFF76767Bu),
        QColor::fromRgba(0xFFFF1C60u),
        QColor::fromRgba(0xFFFF1C60u),
        QColor::fromRgba(0xFF818181u),
        QColor::fromRgba(0xFFF5F5F7u),
        QColor::fromRgba(0xFFFF1C60u),
        QColor::fromRgba(0xFF282828u),
        QColor::fromRgba(0xFFFF1C60u),
        QColor::fromRgba(0xFFFFFFFFu),
        QColor::fromRgba(0xFFF5F5F7u),
        QColor::fromRgba(0xFFF5F5F7u),
        QColor::fromRgba(0xFF49494Au),
        QColor::fromRgba(0xFFF5F5F7u),
        QColor::fromRgba(0xFF818181u),
        QColor::fromRgba(0xFFFF1C60u),
        QColor::fromRgba(0xFFF5F5F7u),
        QColor::fromRgba(0xFF989899u),
        QColor::fromRgba(0xFFFFFFFFu),
        QColor::fromRgba(0xFF000000u),
        QColor::fromRgba(0xFFFF1C60u),
    });
    return theme;
}

AppTheme AppTheme::lerp(const AppTheme &other, double t) const
{
    AppTheme result;
    // At t = 1 every channel lands exactly on the other set's value, so a finished animation
    // compares equal to its target.
    for (auto slot : slotMembers())
        result.*slot = lerpColor(this->*slot, other.*slot, t);
    return result;
}

AppTheme AppTheme::lerp(const QVariant &other, double t) const
{
    // canConvert alone would also accept a value of another type that has a registered conversion;
    // the metaType comparison insists on a stored AppTheme. An empty variant fails here too, and
    // the caller gets a copy of this set.
    if (!other.canConvert<AppTheme>() || other.metaType() != QMetaType::fromType<AppTheme>())
        return *this;
    // The unwrapped argument is an AppTheme, so this picks the other overload and does not
    // recurse.
    return lerp(other.value<AppTheme>(), t);
}

bool operator==(const AppTheme &a, const AppTheme &b)
{
    // Stops at the first differing slot. QColor equality also looks at the colour model; the sets
    // and lerpColor() both produce RGB colours, so they compare by channel.
    for (auto slot : AppTheme::slotMembers()) {
        if (a.*slot != b.*slot)
            return false;
    }
    return true;
}

QColor lerpColor(const QColor &from, const QColor &to, double t)
{
    // Alpha is blended like the other channels, so two opaque colours stay opaque at any t.
    return QColor(lerpChannel(from.red(), to.red(), t), lerpChannel(from.green(), to.green(), t),
                  lerpChannel(from.blue(), to.blue(), t), lerpChannel(from.alpha(), to.alpha(), t));
}

} // namespace tovira::theme
