/*
 * Turns window width, route and platform into the set of bars to show; planLayout depends on its
 * arguments alone, and plan supplies the platform.
 */
#include "LayoutRules.h"

#include "domain/system/Platform.h"
#include "utils/Breakpoints.h"

namespace tovira::layout {

LayoutPlan planLayout(double width, const QString &route, bool desktop)
{
    const bool wide = utils::IsLaptop::up(width);
    const bool narrow = utils::IsLaptop::down(width);
    const bool onLogin = route == QLatin1String("/login");
    // The trailing slash matters: "/emails/5" counts as details and loses the compose button,
    // "/emails" does not.
    const bool onDetails = route.contains(QLatin1String("/emails/"));

    LayoutPlan plan;
    plan.titleBar = wide && desktop;
    plan.folderBar = narrow && route == QLatin1String("/emails");
    plan.topBar = narrow && !onLogin;
    plan.bottomBar = narrow && !onLogin;
    plan.composeButton = narrow && !onLogin && !onDetails;
    return plan;
}

LayoutPlan LayoutRules::plan(double width, const QString &route)
{
    return planLayout(width, route, system::isDesktopPlatform());
}

} // namespace tovira::layout
