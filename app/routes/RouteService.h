#pragma once

#include "domain/system/QmlSingleton.h"

#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>

namespace tovira::routes {

// A route as matched against the table of named routes.
struct RouteMatch
{
    QString pattern; // "/login", "/emails" or "/emails/:id"; empty when nothing matches
    QString page;    // the page shown for it: "LoginPage", "EmailPage", "EmailDetailsPage"
    QHash<QString, QString> parameters;

    bool isValid() const { return !pattern.isEmpty(); }
};

// The application's navigator: a stack of concrete paths over the table of named routes.
// The view (a StackView) follows the `navigated` signal; the current route is the concrete path on
// top of the stack, for example "/emails/abc".
class RouteService : public QObject, public system::ProcessSingleton<RouteService>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString currentRoute READ currentRoute NOTIFY currentRouteChanged)
    Q_PROPERTY(int depth READ depth NOTIFY currentRouteChanged)

public:
    enum Action { Push, Pop, Replace, Reset };
    Q_ENUM(Action)

    static RouteMatch match(const QString &path);
    static QStringList routeNames();

    QString currentRoute() const { return m_stack.isEmpty() ? QString() : m_stack.last(); }
    // The name keeps its historical spelling; it is the current concrete path.
    Q_INVOKABLE QString getCurrentRotue() const { return currentRoute(); }
    int depth() const { return static_cast<int>(m_stack.size()); }

    // Each returns false (and changes nothing) for a path that matches no route.
    Q_INVOKABLE bool pushNamed(const QString &path);
    Q_INVOKABLE bool pushReplacementNamed(const QString &path);
    // Clears the stack and shows the path alone.
    Q_INVOKABLE bool resetTo(const QString &path);
    Q_INVOKABLE bool pop();

    // A parameter of the current route ("id" of "/emails/:id"), empty when absent.
    Q_INVOKABLE QString routeParameter(const QString &name) const;
    Q_INVOKABLE QString pageFor(const QString &path) const { return match(path).page; }

    // For tests: forget the stack without telling the view.
    void clear();

Q_SIGNALS:
    void navigated(int action, const QString &path);
    void currentRouteChanged();

private:
    RouteService() = default;
    friend class system::ProcessSingleton<RouteService>;
    QStringList m_stack;
};

} // namespace tovira::routes
