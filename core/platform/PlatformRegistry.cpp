#include "PlatformRegistry.h"

#include "DocumentsDirectory.h"
#include "FileDialogs.h"
#include "Notifications.h"
#include "Preferences.h"
#include "SecureStore.h"
#include "Tray.h"
#include "UrlOpener.h"
#include "WindowControl.h"

namespace tovira::platform {

namespace {

class NoWindowControl final : public WindowControl
{
public:
    void attach(QWindow *) override {}
    void ensureInitialized() override {}
    void waitUntilReadyToShow(std::optional<WindowOptions>, std::function<void()> then) override
    {
        if (then)
            then();
    }
    void setFrameless() override {}
    void show() override {}
    void hide() override {}
    void focus() override {}
    void close() override {}
    void minimize() override {}
    void maximize() override {}
    void unmaximize() override {}
    void restore() override {}
    bool isMaximized() const override { return false; }
    bool isVisible() const override { return false; }
    void startDragging() override {}
    void startResizing(Qt::Edges) override {}
    void setResizable(bool) override {}
    bool isResizable() const override { return true; }
    void center() override {}
    void setBackgroundColor(QColor) override {}
    void setSkipTaskbar(bool) override {}
    void setSize(QSize) override {}
};

class NoTray final : public Tray
{
public:
    bool setIcon(const QString &) override { return true; }
    void setContextMenu(std::vector<TrayMenuItem>) override {}
    void popUpContextMenu() override {}
    void setEventHandler(std::function<void(const QString &)>) override {}
    void setUnreadCount(int, const QString &) override {}
    bool isAvailable() const override { return false; }
};

class NoNotifications final : public Notifications
{
public:
    void initialize(const QString &) override {}
    void show(const QString &, const QString &, const QString &) override {}
    void setClickHandler(std::function<void(const QString &)>) override {}
};

class NoFileDialogs final : public FileDialogs
{
public:
    void saveFile(const QString &, const QString &, std::function<void(std::optional<QString>)> done) override
    {
        done(std::nullopt);
    }
};

class NoDocumentsDirectory final : public DocumentsDirectory
{
public:
    std::optional<QString> path() const override { return std::nullopt; }
};

class NoPreferences final : public Preferences
{
public:
    void load(std::function<void()> ready) override { ready(); }
    QVariant value(const QString &) const override { return {}; }
    void setValue(const QString &, const QVariant &) override {}
};

class NoSecureStore final : public SecureStore
{
public:
    void read(const QString &, std::function<void(SecureStoreResult)> done) override { done(unavailable()); }
    void write(const QString &, const QString &, std::function<void(SecureStoreResult)> done) override
    {
        done(unavailable());
    }
    void remove(const QString &, std::function<void(SecureStoreResult)> done) override { done(unavailable()); }

private:
    static SecureStoreResult unavailable()
    {
        return {.ok = false, .unavailable = true, .value = std::nullopt, .error = QStringLiteral("No secure storage")};
    }
};

class NoUrlOpener final : public UrlOpener
{
public:
    bool open(const QUrl &) override { return false; }
};

struct StandIns
{
    NoWindowControl windowControl;
    NoTray tray;
    NoNotifications notifications;
    NoFileDialogs fileDialogs;
    NoDocumentsDirectory documentsDirectory;
    NoPreferences preferences;
    NoSecureStore secureStore;
    NoUrlOpener urlOpener;
};

StandIns &standIns()
{
    static StandIns instance;
    return instance;
}

HostPlugins &installed()
{
    static HostPlugins plugins;
    return plugins;
}

template<typename T>
T &pick(T *plugin, T &standIn)
{
    return plugin ? *plugin : standIn;
}

} // namespace

void PlatformRegistry::install(const HostPlugins &plugins)
{
    installed() = plugins;
}

void PlatformRegistry::reset()
{
    installed() = HostPlugins{};
}

WindowControl &PlatformRegistry::windowControl()
{
    return pick(installed().windowControl, static_cast<WindowControl &>(standIns().windowControl));
}

Tray &PlatformRegistry::tray()
{
    return pick(installed().tray, static_cast<Tray &>(standIns().tray));
}

Notifications &PlatformRegistry::notifications()
{
    return pick(installed().notifications, static_cast<Notifications &>(standIns().notifications));
}

FileDialogs &PlatformRegistry::fileDialogs()
{
    return pick(installed().fileDialogs, static_cast<FileDialogs &>(standIns().fileDialogs));
}

DocumentsDirectory &PlatformRegistry::documentsDirectory()
{
    return pick(installed().documentsDirectory, static_cast<DocumentsDirectory &>(standIns().documentsDirectory));
}

Preferences &PlatformRegistry::preferences()
{
    return pick(installed().preferences, static_cast<Preferences &>(standIns().preferences));
}

SecureStore &PlatformRegistry::secureStore()
{
    return pick(installed().secureStore, static_cast<SecureStore &>(standIns().secureStore));
}

UrlOpener &PlatformRegistry::urlOpener()
{
    return pick(installed().urlOpener, static_cast<UrlOpener &>(standIns().urlOpener));
}

bool PlatformRegistry::hasWindowControl()
{
    return installed().windowControl != nullptr;
}

bool PlatformRegistry::hasTray()
{
    return installed().tray != nullptr;
}

} // namespace tovira::platform
