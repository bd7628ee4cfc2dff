/*
 * Lets tests run without a desktop: each fake overrides one platform interface, keeps what it was
 * given in public fields, and answers from public fields a test can set beforehand. Handlers
 * handed to the tray and notification fakes are only stored, so a test plays the user by calling
 * them itself. The file dialogs and preferences run their callback before returning. A single
 * object holds one fake of each kind, and they live and die with it.
 */
#pragma once

#include "platform/DocumentsDirectory.h"
#include "platform/FileDialogs.h"
#include "platform/HostPlugins.h"
#include "platform/Notifications.h"
#include "platform/Preferences.h"
#include "platform/SecureStore.h"
#include "platform/Tray.h"
#include "platform/UrlOpener.h"
#include "platform/WindowControl.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <map>
#include <vector>

// Fakes of the desktop plug-ins. Each records what it was asked, in order, as short text lines
// ("size 400x600", "show"), so a test can compare whole sequences.

class FakeWindowControl final : public tovira::platform::WindowControl
{
public:
    // Only the setters and commands that append here show up; ensureInitialized() and the getters
    // leave no line, so expected sequences must not list them.
    QStringList calls;
    bool maximized = false;
    bool visible = false;
    bool frameless = false;
    bool resizable = true;
    QSize size;
    // Set by the first center() and not cleared by any other call here, so a test that looks for a
    // second centering should count the lines in calls.
    bool centered = false;
    // Borrowed from the caller of attach(); the fake does not delete it, and the commands below
    // change only the fake's fields, not this window.
    QWindow *window = nullptr;
    // The context of the calls queued by waitUntilReadyToShow: they are dropped with the fake.
    QObject queuedCalls;

    void attach(QWindow *w) override { window = w; calls << QStringLiteral("attach"); }
    void ensureInitialized() override {}
    void waitUntilReadyToShow(std::optional<tovira::platform::WindowOptions> options, std::function<void()> then) override;
    void setFrameless() override { frameless = true; calls << QStringLiteral("frameless"); }
    void show() override { visible = true; calls << QStringLiteral("show"); }
    void hide() override { visible = false; calls << QStringLiteral("hide"); }
    void focus() override { calls << QStringLiteral("focus"); }
    // Has the same effect on the state as hide(); only the logged word tells the two apart.
    void close() override { visible = false; calls << QStringLiteral("close"); }
    void minimize() override { calls << QStringLiteral("minimize"); }
    void maximize() override { maximized = true; calls << QStringLiteral("maximize"); }
    void unmaximize() override { maximized = false; calls << QStringLiteral("unmaximize"); }
    // Clears maximized just as unmaximize() does, but leaves visible alone: after hide(), a
    // restore() still reports a hidden window.
    void restore() override { maximized = false; calls << QStringLiteral("restore"); }
    bool isMaximized() const override { return maximized; }
    bool isVisible() const override { return visible; }
    void startDragging() override { calls << QStringLiteral("drag"); }
    // The edges are logged as the integer of their flags: top (1) with left (2) gives
    // "resize-edges 3".
    void startResizing(Qt::Edges edges) override { calls << QStringLiteral("resize-edges %1").arg(int(edges)); }
    // The bool is formatted as a number, so the line reads "resizable 1" or "resizable 0".
    void setResizable(bool on) override { resizable = on; calls << QStringLiteral("resizable %1").arg(on); }
    bool isResizable() const override { return resizable; }
    void center() override { centered = true; calls << QStringLiteral("center"); }
    // HexArgb puts the alpha first, so opaque red is logged as "background #ffff0000".
    void setBackgroundColor(QColor color) override { calls << QStringLiteral("background %1").arg(color.name(QColor::HexArgb)); }
    void setSkipTaskbar(bool skip) override { calls << QStringLiteral("skip-taskbar %1").arg(skip); }
    void setSize(QSize s) override { size = s; calls << QStringLiteral("size %1x%2").arg(s.width()).arg(s.height()); }
};

class FakeTray final : public tovira::platform::Tray
{
public:
    bool available = true;
    // What setIcon() returns. The path is recorded in either case, so a test of a failing icon can
    // still see which one was tried.
    bool iconLoads = true;
    QString icon;
    std::vector<tovira::platform::TrayMenuItem> menu;
    // Empty until setEventHandler() is called; calling an empty std::function throws
    // std::bad_function_call.
    std::function<void(const QString &)> handler;
    int popUps = 0;
    int unreadCount = 0;
    QString toolTip;

    bool setIcon(const QString &path) override { icon = path; return iconLoads; }
    // Replaces the whole menu, so menu holds just the latest one and not a history.
    void setContextMenu(std::vector<tovira::platform::TrayMenuItem> items) override { menu = std::move(items); }
    void popUpContextMenu() override { ++popUps; }
    void setEventHandler(std::function<void(const QString &)> h) override { handler = std::move(h); }
    void setUnreadCount(int count, const QString &text) override { unreadCount = count; toolTip = text; }
    bool isAvailable() const override { return available; }
};

class FakeNotifications final : public tovira::platform::Notifications
{
public:
    QString appName;
    struct Shown { QString id, title, body; };
    // One entry for each show(), in order. A repeated id adds a second entry and does not replace
    // the first.
    std::vector<Shown> shown;
    std::function<void(const QString &)> onClick;

    void initialize(const QString &name) override { appName = name; }
    void show(const QString &id, const QString &title, const QString &body) override { shown.push_back({id, title, body}); }
    void setClickHandler(std::function<void(const QString &)> h) override { onClick = std::move(h); }
};

class FakeFileDialogs final : public tovira::platform::FileDialogs
{
public:
    // Handed to the callback of saveFile(). It starts empty, so a test that needs a path must set
    // it before the dialog is asked for.
    std::optional<QString> answer;
    QStringList asked;
    // The callback runs inside this call, so whatever it touches must be ready before saveFile()
    // is called. The answer is passed as a copy and stays set for the next call.
    void saveFile(const QString &, const QString &suggestedName, std::function<void(std::optional<QString>)> done) override
    {
        asked << suggestedName;
        done(answer);
    }
    // The paths the open dialog answers with, and how often it was opened.
    QStringList openAnswer;
    int openAsked = 0;
    // Also answers inside the call; with openAnswer left alone, the callback gets an empty list.
    void openFiles(const QString &, std::function<void(QStringList)> done) override
    {
        ++openAsked;
        done(openAnswer);
    }
};

class FakeDocumentsDirectory final : public tovira::platform::DocumentsDirectory
{
public:
    std::optional<QString> directory;
    // The data directory; by default the documents directory itself.
    std::optional<std::optional<QString>> dataDirectory;
    std::optional<QString> path() const override { return directory; }
    // The outer optional says whether a test has overridden the data directory, the inner one is
    // the answer. With directory "/d" and the outer empty, the result is "/d"; with the outer set
    // to an empty inner optional, the result is empty although directory is set. Assigning
    // std::nullopt empties the outer one and so restores the default.
    std::optional<QString> appDataPath() const override { return dataDirectory ? *dataDirectory : directory; }
};

class FakePreferences final : public tovira::platform::Preferences
{
public:
    QHash<QString, QVariant> values;
    int loads = 0;
    // Counts the load and reports ready at once. It leaves values untouched, so entries a test put
    // there beforehand are what the caller finds.
    void load(std::function<void()> ready) override { ++loads; ready(); }
    // An absent key gives an invalid QVariant.
    QVariant value(const QString &key) const override { return values.value(key); }
    void setValue(const QString &key, const QVariant &value) override { values.insert(key, value); }
};

class FakeSecureStore final : public tovira::platform::SecureStore
{
public:
    std::map<QString, QString> entries;
    bool available = true;
    // When set, answers arrive later on the event loop instead of at once.
    bool deferred = false;
    QStringList calls;

    void read(const QString &key, std::function<void(tovira::platform::SecureStoreResult)> done) override;
    void write(const QString &key, const QString &value, std::function<void(tovira::platform::SecureStoreResult)> done) override;
    void remove(const QString &key, std::function<void(tovira::platform::SecureStoreResult)> done) override;

private:
    void answer(std::function<void(tovira::platform::SecureStoreResult)> done, tovira::platform::SecureStoreResult result);
};

class FakeUrlOpener final : public tovira::platform::UrlOpener
{
public:
    QList<QUrl> opened;
    bool answer = true; // false: the desktop refused the address
    // The address is recorded before the answer is given, so refused ones are listed too.
    bool open(const QUrl &url) override { opened << url; return answer; }
};

// Every fake, installed in the platform registry for the life of the object.
class FakePlatform
{
public:
    FakePlatform();
    ~FakePlatform();

    // The fakes are held by value, so a pointer to one of them must not be used after this object
    // is gone.
    FakeWindowControl windowControl;
    FakeTray tray;
    FakeNotifications notifications;
    FakeFileDialogs fileDialogs;
    FakeDocumentsDirectory documentsDirectory;
    FakePreferences preferences;
    FakeSecureStore secureStore;
    FakeUrlOpener urlOpener;
    // Declared last and therefore destroyed first; QTemporaryDir then removes the folder with its
    // contents, while the fakes still exist.
    QTemporaryDir documents;

    tovira::platform::HostPlugins table();
};

// Returns the process-wide singletons (registry, routes, notices, configuration, theme) to their
// state at launch, so test functions do not see each other's leftovers.
void resetApplicationState();
