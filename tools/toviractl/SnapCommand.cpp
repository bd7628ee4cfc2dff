// toviractl snap: runs the application offscreen with a throw-away profile and writes a screenshot
// of the window once it has settled.

#include "Command.h"

#include "HostPluginSet.h"
#include "layout/ToviraSnackbar.h"
#include "domain/email/EmailService.h"
#include "startup/AppStartup.h"
#include "domain/system/ServiceRegistry.h"
#include "domain/user/SessionTokenStore.h"
#include "pages/email/search/MailSearch.h"
#include "platform/SecureStore.h"
#include "routes/RouteService.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QQuickItem>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>

extern "C" int tovira_app_main(const tovira::platform::HostPlugins *, const tovira::platform::LaunchOptions *);

namespace {

// The first visible item of that name in the window.
QQuickItem *findVisible(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name && item->isVisible())
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findVisible(child, name))
            return found;
    }
    return nullptr;
}

// The throw-away profile keeps its session in memory, never in the user's keyring.
class MemorySecureStore final : public tovira::platform::SecureStore
{
public:
    void read(const QString &key, std::function<void(tovira::platform::SecureStoreResult)> done) override
    {
        const auto it = m_values.find(key);
        done({.ok = true, .value = it == m_values.end() ? std::nullopt : std::optional<QString>(it->second)});
    }
    void write(const QString &key, const QString &value,
               std::function<void(tovira::platform::SecureStoreResult)> done) override
    {
        m_values[key] = value;
        done({.ok = true});
    }
    void remove(const QString &key, std::function<void(tovira::platform::SecureStoreResult)> done) override
    {
        m_values.erase(key);
        done({.ok = true});
    }

private:
    std::map<QString, QString> m_values;
};

// A session token minted by the dev backend's control API, or empty when it does not answer.
QString mintDevToken(const QString &devserver)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(devserver + QStringLiteral("/__control/token")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(network.post(request, QByteArray("{}")));
    QEventLoop loop; // a command-line tool before its window exists: nothing else is waiting
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    return QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("token")).toString();
}

// Continues after `ms` milliseconds.
QCoro::Task<> pause(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::max(ms, 0));
    co_await timer;
}

struct TakePicture
{
    // Something done to the settling window `at` milliseconds after it got its size.
    struct Step
    {
        int at = 0;
        std::function<void(QQuickWindow *)> run;
    };

    HostPluginSet &plugins;
    QSize size;
    int settle = 0;
    QString output;
    QList<Step> steps;
};

// Waits for the root to show its route and its window (the root's own size request shows it, a turn
// or more after the route is set), imposes the picture's size, runs the steps in time order while
// the window settles, writes the picture and ends the event loop with the status (also left in
// `status`).
QCoro::Task<> takePicture(TakePicture picture, int &status)
{
    QQuickWindow *window = nullptr;
    while (!(window = tovira::system::AppStartup::rootWindow()) || tovira::routes::RouteService::instance().currentRoute().isEmpty())
        co_await pause(50);
    // A window grabbed before it is shown gives no picture.
    for (int waited = 0; !(window->isVisible() && window->isExposed()) && waited < 10000; waited += 50)
        co_await pause(50);
    co_await pause(200);
    picture.plugins.windowControl.setSize(picture.size);
    QElapsedTimer clock;
    clock.start();
    std::stable_sort(picture.steps.begin(), picture.steps.end(),
                     [](const TakePicture::Step &a, const TakePicture::Step &b) { return a.at < b.at; });
    for (const TakePicture::Step &step : std::as_const(picture.steps)) {
        co_await pause(step.at - int(clock.elapsed()));
        step.run(window);
    }
    co_await pause(picture.settle - int(clock.elapsed()));

    const QImage image = window->grabWindow();
    if (image.isNull() || !image.save(picture.output)) {
        std::fprintf(stderr, "toviractl snap: could not write %s\n", qPrintable(picture.output));
        status = 1;
    } else {
        std::printf("%s %dx%d\n", qPrintable(picture.output), image.width(), image.height());
    }
    QCoreApplication::exit(status);
}

int snap(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");

    // Parse before QApplication exists: the profile's directories must be set first.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Screenshot of the application window"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("route"), QStringLiteral("Route to show, e.g. /login or /emails."), QStringLiteral("R"), QStringLiteral("/login")});
    parser.addOption({QStringLiteral("size"), QStringLiteral("Window size WxH."), QStringLiteral("WxH"), QStringLiteral("400x600")});
    parser.addOption({QStringLiteral("theme"), QStringLiteral("light or dark."), QStringLiteral("theme"), QStringLiteral("dark")});
    parser.addOption({QStringLiteral("home"), QStringLiteral("Profile directory (default: a temporary one)."), QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("notice"), QStringLiteral("Show a notice: error:TEXT, success:TEXT or info."), QStringLiteral("NOTICE")});
    parser.addOption({QStringLiteral("settle"), QStringLiteral("Milliseconds to wait before the picture."), QStringLiteral("ms"), QStringLiteral("1200")});
    parser.addOption({QStringLiteral("devserver"), QStringLiteral("Dev backend to sign in to (a session is minted and the addresses point there)."), QStringLiteral("URL")});
    parser.addOption({QStringLiteral("open"), QStringLiteral("Message id to open once the mailbox is shown."), QStringLiteral("ID")});
    parser.addOption({QStringLiteral("search"), QStringLiteral("Search the message list for this once the mailbox is shown."), QStringLiteral("QUERY")});
    parser.addOption({QStringLiteral("compose"), QStringLiteral("Press Compose once the mailbox is shown.")});
    parser.addOption({QStringLiteral("drag-over"), QStringLiteral("With --compose: hold a drag of this file over the message body."), QStringLiteral("FILE")});
    parser.addOption({{QStringLiteral("o"), QStringLiteral("output")}, QStringLiteral("PNG file to write."), QStringLiteral("out.png")});
    parser.process(arguments);

    const QStringList size = parser.value(QStringLiteral("size")).split(QLatin1Char('x'));
    const int width = size.value(0).toInt();
    const int height = size.value(1).toInt();
    const QString output = parser.value(QStringLiteral("output"));
    if (width <= 0 || height <= 0 || output.isEmpty()) {
        std::fprintf(stderr, "toviractl snap: --size WxH and -o FILE are required\n");
        return 2;
    }

    QTemporaryDir temporaryHome;
    const QString home = parser.isSet(QStringLiteral("home")) ? parser.value(QStringLiteral("home")) : temporaryHome.path();
    QDir().mkpath(home);
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toLocal8Bit());

    int appArgc = 1;
    char *appArgv[] = {argv[0], nullptr};
    QApplication app(appArgc, appArgv);
    QApplication::setApplicationName(QStringLiteral("Tovira"));

    HostPluginSet plugins;
    MemorySecureStore memoryStore;
    tovira::platform::HostPlugins table = plugins.table();
    table.secureStore = &memoryStore;

    const QString devserver = parser.value(QStringLiteral("devserver"));
    if (!devserver.isEmpty()) {
        QFile envFile(home + QStringLiteral("/snap.env"));
        if (!envFile.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "toviractl snap: could not write the configuration\n");
            return 1;
        }
        envFile.write(QStringLiteral("API_URL=%1\nWEB_SOCKET_URL=%1\nWEB_SOCKET_EMAIL_URL=%1/email\n"
                                     "GOOGLE_CLIENT_ID=snap\nGOOGLE_OAUTH_REDIRECT_URL=%1/auth/google/callback\n")
                          .arg(devserver)
                          .toUtf8());
        envFile.close();
        qputenv("TOVIRA_ENV_FILE", envFile.fileName().toLocal8Bit());
        const QString token = mintDevToken(devserver);
        if (token.isEmpty()) {
            std::fprintf(stderr, "toviractl snap: no session from %s\n", qPrintable(devserver));
            return 1;
        }
        memoryStore.write(tovira::user::SessionTokenStore::key(), token, [](auto) {});
    }
    const QString openId = parser.value(QStringLiteral("open"));
    const QString searchText = parser.value(QStringLiteral("search"));
    table.tray = nullptr; // no desktop tray offscreen

    const QByteArray route = parser.value(QStringLiteral("route")).toUtf8();
    tovira::platform::LaunchOptions options;
    options.initialRoute = route.constData();
    options.lightTheme = parser.value(QStringLiteral("theme")) == QLatin1String("light");
    tovira_app_main(&table, &options);

    int status = 0;
    const int settle = parser.value(QStringLiteral("settle")).toInt();
    const QString notice = parser.value(QStringLiteral("notice"));
    const bool compose = parser.isSet(QStringLiteral("compose"));
    const QString dragOver = parser.value(QStringLiteral("drag-over"));

    // The picture's timeline, from the moment the root shows its route and has applied its own size.
    TakePicture picture{.plugins = plugins, .size = QSize(width, height), .settle = settle, .output = output};
    // Opened half-way through the settling time, after the mailbox (and its folder menu, which closes
    // the open message when it is first built) has arrived.
    if (!openId.isEmpty()) {
        picture.steps.append({settle / 2, [openId](QQuickWindow *) {
                                  if (auto *mail = tovira::system::ServiceRegistry::instance().tryFind<tovira::email::EmailService>())
                                      mail->openEmail(openId);
                              }});
    }
    if (!searchText.isEmpty()) {
        picture.steps.append({settle / 2, [searchText](QQuickWindow *) {
                                  tovira::pages::MailSearch::instance().setText(searchText);
                                  tovira::pages::MailSearch::instance().applyNow();
                              }});
    }
    // Compose is pressed once the mailbox is there; a drag of a file then hovers over the body.
    if (compose) {
        picture.steps.append({settle / 2 + 100, [](QQuickWindow *window) {
                                  // The Compose control presses through press(); a plain button through clicked().
                                  if (QQuickItem *button = findVisible(window->contentItem(), QStringLiteral("composeButton"))) {
                                      const bool hasPress = button->metaObject()->indexOfMethod("press()") >= 0;
                                      QMetaObject::invokeMethod(button, hasPress ? "press" : "clicked");
                                  }
                              }});
    }
    if (compose && !dragOver.isEmpty()) {
        picture.steps.append({settle * 3 / 4, [dragOver, &app](QQuickWindow *window) {
                                  QQuickItem *area = findVisible(window->contentItem(), QStringLiteral("editorArea"));
                                  if (!area)
                                      return;
                                  auto *data = new QMimeData;
                                  data->setParent(&app);
                                  data->setUrls({QUrl::fromLocalFile(QFileInfo(dragOver).absoluteFilePath())});
                                  const QPoint at = area->mapToScene(QPointF(area->width() / 2, 40)).toPoint();
                                  QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, {});
                                  QCoreApplication::sendEvent(window, &enter);
                                  QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, {});
                                  QCoreApplication::sendEvent(window, &move);
                              }});
    }
    picture.steps.prepend({0, [notice](QQuickWindow *) {
                               if (notice.startsWith(QLatin1String("error:")))
                                   tovira::api::ToviraSnackbar::showErrorSnackbar(notice.mid(6));
                               else if (notice.startsWith(QLatin1String("success:")))
                                   tovira::api::ToviraSnackbar::showSuccessSnackbar(notice.mid(8));
                               else if (notice == QLatin1String("info"))
                                   tovira::api::ToviraSnackbar::showInfoSnackbar();
                           }});
    // Held here rather than counted as background work: when the program ends without a picture,
    // nothing waits for a window that will not come.
    const QCoro::Task<> picturing = takePicture(picture, status);
    const int result = QApplication::exec();
    // Shut down as the application would: the window first, then each service once the work it
    // started has ended, so nothing is left suspended when the tool exits.
    tovira::system::AppStartup::releaseRootView();
    tovira::system::ServiceRegistry::instance().clear();
    return status ? status : result;
}

} // namespace

TOVIRACTL_COMMAND(snap, "snap", "snap --route R --size WxH [--theme light|dark] [--home DIR] [--notice KIND:TEXT] [--devserver URL] [--open ID] [--search QUERY] [--compose [--drag-over FILE]] -o out.png", snap);
