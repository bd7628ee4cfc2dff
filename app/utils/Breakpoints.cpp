/*
 * Builds the name-to-width table that views read as a property. Values come from the shared
 * constants, so changing a width there needs no edit here.
 */
#include "Breakpoints.h"

namespace tovira::utils {

QVariantMap Breakpoints::breakpointMap()
{
    return {
        {QStringLiteral("mobileSmall"), breakpoints::MobileSmall},
        {QStringLiteral("mobileMedium"), breakpoints::MobileMedium},
        {QStringLiteral("mobileLarge"), breakpoints::MobileLarge},
        {QStringLiteral("tablet"), breakpoints::Tablet},
        {QStringLiteral("laptop"), breakpoints::Laptop},
        {QStringLiteral("laptopLarge"), breakpoints::LaptopLarge},
    };
}

} // namespace tovira::utils
