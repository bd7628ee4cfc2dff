#pragma once

#include "domain/system/QmlSingleton.h"

#include <QObject>
#include <QQmlEngine>

namespace tovira::layout {

// The state of the application root: the light/dark choice (dark at start, never stored) and the
// one-time work the root starts when it is first shown.
class AppState : public QObject, public system::ProcessSingleton<AppState>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isLightTheme READ isLightTheme NOTIFY isLightThemeChanged)

public:
    bool isLightTheme() const;
    Q_INVOKABLE void changeTheme();

    // On desktop: the window size for the first route, then desktop notifications under "Tovira".
    Q_INVOKABLE void initAsyncState(bool isLoggedIn);

Q_SIGNALS:
    void isLightThemeChanged();

private:
    AppState();
    friend class system::ProcessSingleton<AppState>;
};

} // namespace tovira::layout
