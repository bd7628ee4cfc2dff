/*
 * Resolves concrete paths to pages and keeps the stack of visited paths. Lookups and navigation
 * share match(), so a path the table does not know never reaches the stack. A successful move
 * changes m_stack first, then emits navigated before currentRouteChanged, so a directly connected
 * slot already reads the new top. Route parameters are not stored; they are matched again from the
 * top path.
 */
#include "RouteService.h"

namespace tovira::routes {

namespace {

struct NamedRoute
{
    QString pattern;
    QString page;
};

const QList<NamedRoute> &routeTable()
{
    static const QList<NamedRoute> table = {
        {QStringLiteral("/login"), QStringLiteral("LoginPage")},
        {QStringLiteral("/emails"), QStringLiteral("EmailPage")},
        {QStringLiteral("/emails/:id"), QStringLiteral("EmailDetailsPage")},
    };
    return table;
}

// Matches "/a/:b" against "/a/x": literal segments equal, ":name" segments non-empty.
bool matchPattern(const QString &pattern, const QString &path, QHash<QString, QString> &parameters)
{
    // The leading slash yields an empty first segment: "/emails/abc" becomes "", "emails", "abc".
    // "/emails/" also has three segments, so it gets as far as ":id" and is refused there for its
    // empty last one.
    const QStringList patternSegments = pattern.split(QLatin1Char('/'));
    const QStringList pathSegments = path.split(QLatin1Char('/'));
    if (patternSegments.size() != pathSegments.size())
        return false;
    // Collected separately so that the caller's hash stays untouched when a later segment fails.
    QHash<QString, QString> found;
    for (qsizetype i = 0; i < patternSegments.size(); ++i) {
        const QString &expected = patternSegments[i];
        const QString &actual = pathSegments[i];
        if (expected.startsWith(QLatin1Char(':'))) {
            if (actual.isEmpty())
                return false;
            found.insert(expected.mid(1), actual);
        } else if (expected != actual) {
            return false;
        }
    }
    parameters = std::move(found);
    return true;
}

} // namespace

RouteMatch RouteService::match(const QString &path)
{
    for (const NamedRoute &route : routeTable()) {
        QHash<QString, QString> parameters;
        if (matchPattern(route.pattern, path, parameters))
            return {route.pattern, route.page, parameters};
    }
    return {};
}

QStringList RouteService::routeNames()
{
    QStringList names;
    for (const NamedRoute &route : routeTable())
        names << route.pattern;
    return names;
}

bool RouteService::pushNamed(const QString &path)
{
    if (!match(path).isValid())
        return false;
    m_stack.append(path);
    Q_EMIT navigated(Push, path);
    Q_EMIT currentRouteChanged();
    return true;
}

bool RouteService::pushReplacementNamed(const QString &path)
{
    if (!match(path).isValid())
        return false;
    // With nothing to replace, the path becomes the first entry, yet the signal still says
    // Replace.
    if (m_stack.isEmpty())
        m_stack.append(path);
    else
        m_stack.last() = path;
    Q_EMIT navigated(Replace, path);
    Q_EMIT currentRouteChanged();
    return true;
}

bool RouteService::resetTo(const QString &path)
{
    if (!match(path).isValid())
        return false;
    m_stack = {path};
    Q_EMIT navigated(Reset, path);
    Q_EMIT currentRouteChanged();
    return true;
}

bool RouteService::pop()
{
    // The bottom entry cannot be popped, which keeps m_stack.last() valid below.
    if (m_stack.size() <= 1)
        return false;
    m_stack.removeLast();
    Q_EMIT navigated(Pop, m_stack.last());
    Q_EMIT currentRouteChanged();
    return true;
}

QString RouteService::routeParameter(const QString &name) const
{
    // An empty stack gives an empty path, which matches no route, so the result is an empty
    // string.
    return match(currentRoute()).parameters.value(name);
}

void RouteService::clear()
{
    // navigated is not emitted here, only the property change.
    m_stack.clear();
    Q_EMIT currentRouteChanged();
}

} // namespace tovira::routes
