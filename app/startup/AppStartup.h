#pragma once

#include "platform/HostPlugins.h"

#include <QCoroTask>
#include <QString>

#include <functional>

class QQmlApplicationEngine;
class QQuickWindow;

namespace tovira::system {

class StartupError : public std::runtime_error
{
public:
    explicit StartupError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

struct StartupOptions
{
    QString initialRoute; // empty: decided by the stored session
    bool lightTheme = false;
    bool measureStart = false; // see StartMeasure
};

// The program's start-up sequence, in order: configuration, UI engine, services, desktop window and
// tray, the stored session, the first window size, and the root view with its first route.
class AppStartup
{
public:
    // Completes with true once the root view has been started. On failure the error is printed and
    // the result is false; no window is ever shown.
    static QCoro::Task<bool> run(StartupOptions options);

    // The ".env" text: the file named by TOVIRA_ENV_FILE when set, else the packaged asset.
    static QString configurationPath();
    static QString rootQmlUrl() { return QStringLiteral("qrc:/qt/qml/Tovira/layout/App.qml"); }

    // Whether a stored session makes the user signed in: by default the user session's reading of the
    // stored token (an unreadable token, or one without expiry, is signed out). Tests may replace it.
    static std::function<QCoro::Task<bool>()> &signedInCheck();

    // Puts the light or the dark look in force before the root view is built. The theme installs
    // itself here when the application library is loaded; until then the step does nothing.
    static std::function<void(bool lightTheme)> &themeStep();

    static QQmlApplicationEngine *engine();
    static QQuickWindow *rootWindow();
    // Destroys the UI engine and its views. It must happen while the GUI application still exists
    // (views with text fields or cursors reach for it as they go); runs by itself when the event
    // loop quits, and before a second start-up replaces the views.
    static void releaseRootView();

private:
    static QCoro::Task<> runSteps(StartupOptions options);
};

} // namespace tovira::system
