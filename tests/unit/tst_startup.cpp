// Start-up with the platform fakes: service order, the window requests and their outcome, the first
// route, the tray, and the failures that must leave the window hidden.

#include "FakePlatform.h"
#include "startup/AppStartup.h"
#include "domain/system/ServiceRegistry.h"
#include "routes/RouteService.h"
#include "theme/ThemeState.h"
#include "utils/WindowSize.h"

#include <QCoroTask>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace tovira;

// Each test drives the real start-up coroutine against a FakePlatform, which records the window,
// tray and notification requests as text and flags for the test to compare. Before every test,
// init() resets the application state, installs a new fake, answers the sign-in check with "no"
// and writes a usable env file. A test then changes what it needs and calls runStartup(), which
// turns the coroutine's answer into a plain value. Because the calls are stored in order, most
// checks compare sequences and counts, not only the final state.
class StartupTest : public QObject
{
    Q_OBJECT

    std::optional<bool> runStartup(system::StartupOptions options = {})
    {
        // Stays empty until the coroutine answers, so there are three outcomes: true, false, or
        // nullopt after ten seconds. Tests compare with std::optional<bool>(true) or (false), so a
        // start-up that never finishes fails both kinds of check instead of passing for a refusal.
        std::optional<bool> result;
        QCoro::connect(system::AppStartup::run(std::move(options)), this, [&](bool ok) { result = ok; });
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 10000))
            return std::nullopt;
        // Let the window requests that start-up does not wait for run to completion.
        QTest::qWait(50);
        return result;
    }

    // Truncate lets a test call this again after init(): the second text replaces the first at the
    // same path, as failuresShowNoWindow() does. It has to run before runStartup().
    void useEnv(const QByteArray &text)
    {
        QFile file(m_dir.filePath(QStringLiteral(".env")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        qputenv("TOVIRA_ENV_FILE", file.fileName().toLocal8Bit());
    }

    QTemporaryDir m_dir;
    std::unique_ptr<FakePlatform> m_platform;

private slots:
    void init()
    {
        // The reset comes first, so that state left by the previous test is gone before the new
        // fake starts recording.
        resetApplicationState();
        m_platform = std::make_unique<FakePlatform>();
        // signedInCheck() hands out a replaceable function that outlives a test. Setting it here
        // undoes the replacement made by signedInStartsOnTheMailboxAt1400x900().
        system::AppStartup::signedInCheck() = []() -> QCoro::Task<bool> { co_return false; };
        useEnv("API_URL=http://127.0.0.1:9\n");
    }

    // Runs once after the last test, while the application object made by QTEST_MAIN still exists.
    void cleanupTestCase() { system::AppStartup::releaseRootView(); }

    void cleanup()
    {
        // There may be no root window, for instance after a start-up that failed early. Where
        // there is one, it is hidden while the fake platform is still alive.
        if (auto *window = system::AppStartup::rootWindow())
            window->hide();
        m_platform.reset();
        qunsetenv("TOVIRA_ENV_FILE");
    }

    void signedOutStartsOnLoginAt400x600()
    {
        QCOMPARE(runStartup(), std::optional<bool>(true));
        auto &window = m_platform->windowControl;
        QCOMPARE(routes::RouteService::instance().currentRoute(), QStringLiteral("/login"));
        // prepare → frameless; start-up and the root both ask 400 × 600: the window is never shown at
        // the mailbox's size first (a wide login page for a frame, with two title bars).
        QCOMPARE(window.calls.filter(QStringLiteral("size ")), QStringList({"size 400x600", "size 400x600"}));
        QCOMPARE(window.size, QSize(400, 600));
        QVERIFY(window.frameless && window.centered && window.visible);
        QVERIFY(window.calls.indexOf(QStringLiteral("frameless")) < window.calls.indexOf(QStringLiteral("size 400x600")));
        // The last two entries must be exactly these, so a request made after the focus fails here
        // too.
        QCOMPARE(window.calls.mid(window.calls.size() - 2), QStringList({"show", "focus"}));
        // Shown and raised once: a second raise a turn later would cover what the user opened since.
        QCOMPARE(window.calls.count(QStringLiteral("show")), 1);
        QCOMPARE(window.calls.count(QStringLiteral("focus")), 1);
        QCOMPARE(window.window, system::AppStartup::rootWindow());
        QCOMPARE(m_platform->notifications.appName, QStringLiteral("Tovira"));
    }

    void signedInStartsOnTheMailboxAt1400x900()
    {
        // Has to come after init(), which installs the signed-out answer, and before runStartup().
        system::AppStartup::signedInCheck() = []() -> QCoro::Task<bool> { co_return true; };
        QCOMPARE(runStartup(), std::optional<bool>(true));
        QCOMPARE(routes::RouteService::instance().currentRoute(), QStringLiteral("/emails"));
        QCOMPARE(m_platform->windowControl.calls.filter(QStringLiteral("size ")),
                 QStringList({"size 1400x900", "size 1400x900"}));
    }

    void servicesRegisterInStartUpOrder()
    {
        QCOMPARE(runStartup(), std::optional<bool>(true));
        // Compares the whole list: a service that is added, dropped or moved fails here, and this
        // list must then change with it.
        QCOMPARE(system::ServiceRegistry::instance().registrationOrder(),
                 QStringList({"HiveService", "SharedPreferencesService", "EmailService", "UserService", "AuthService",
                              "TextEditorController", "SearchIndex"}));
        QCOMPARE(m_platform->preferences.loads, 1);
    }

    void launchOptionsPickRouteAndTheme()
    {
        system::StartupOptions options;
        // The route carries its parameter: "/emails/m42" must yield "m42" under the name "id".
        options.initialRoute = QStringLiteral("/emails/m42");
        QCOMPARE(runStartup(options), std::optional<bool>(true));
        QCOMPARE(routes::RouteService::instance().routeParameter(QStringLiteral("id")), QStringLiteral("m42"));
    }

    // The look asked for at launch is in force once start-up has built the root view.
    void launchOptionSetsTheLook_data()
    {
        QTest::addColumn<bool>("light");
        // Both values are run, since one of them alone could pass merely by matching the default
        // look.
        QTest::newRow("light") << true;
        QTest::newRow("dark") << false;
    }

    void launchOptionSetsTheLook()
    {
        QFETCH(bool, light);
        system::StartupOptions options;
        options.lightTheme = light;
        QCOMPARE(runStartup(options), std::optional<bool>(true));
        QCOMPARE(theme::ThemeState::instance().isLightTheme(), light);
    }

    void failuresShowNoWindow_data()
    {
        QTest::addColumn<QByteArray>("env");
        QTest::addColumn<bool>("iconLoads");
        // The file exists but holds only white space, which must count as empty. The second row
        // has a non-empty file, so that the icon is what stops start-up.
        QTest::newRow("empty .env") << QByteArray("  \n") << true;
        QTest::newRow("missing tray icon") << QByteArray("API_URL=x\n") << false;
    }

    void failuresShowNoWindow()
    {
        QFETCH(QByteArray, env);
        QFETCH(bool, iconLoads);
        useEnv(env);
        m_platform->tray.iconLoads = iconLoads;
        // Must be registered before start-up runs. It also acts as a check: Qt Test fails the test
        // if the expected message never arrives.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Tovira could not start")));
        QCOMPARE(runStartup(), std::optional<bool>(false));
        QVERIFY(!m_platform->windowControl.visible);
        QVERIFY(!m_platform->windowControl.calls.contains(QStringLiteral("show")));
    }

    void missingEnvFileShowsNoWindow()
    {
        qputenv("TOVIRA_ENV_FILE", "/nonexistent/.env");
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("missing or empty")));
        QCOMPARE(runStartup(), std::optional<bool>(false));
        // Stricter than failuresShowNoWindow(): without the env file, no window request of any
        // kind may have been made.
        QVERIFY(m_platform->windowControl.calls.isEmpty());
    }

    void desktopWithoutTrayStillStarts()
    {
        // An absent tray is tolerated, while a tray icon that fails to load ends start-up. Here
        // the menu stays empty and the window still shows.
        m_platform->tray.available = false;
        QCOMPARE(runStartup(), std::optional<bool>(true));
        QVERIFY(m_platform->tray.menu.empty());
        QVERIFY(m_platform->windowControl.visible);
    }

    void trayMenuAndEvents()
    {
        QCOMPARE(runStartup(), std::optional<bool>(true));
        auto &tray = m_platform->tray;
        auto &window = m_platform->windowControl;
        QCOMPARE(tray.icon, QStringLiteral(":/assets/launcher_icons/tovira_32x32.png"));
        QCOMPARE(tray.menu.size(), std::size_t(2));
        QCOMPARE(tray.menu[0].label, QStringLiteral("Show"));
        QCOMPARE(tray.menu[1].label, QStringLiteral("Exit"));

        // Drops the requests made by start-up, so that the comparison below sees only what the
        // tray events cause.
        window.calls.clear();
        tray.handler(QStringLiteral("click"));
        QCOMPARE(tray.popUps, 1);
        tray.handler(QStringLiteral("right-click"));
        tray.handler(QStringLiteral("double-click")); // ignored
        // One show in total for the three events above; a double-click that also showed the window
        // would add a second entry.
        QCOMPARE(window.calls, QStringList({"show"}));
        tray.menu[1].onClick();
        QCOMPARE(window.calls.last(), QStringLiteral("close"));
    }

    // The expected lists are complete and ordered. The sets differ in size and background, and in
    // whether and when resizable is asked.
    void windowOptionSets_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("setWindowSize") << 0
            << QStringList({"ready-to-show options", "frameless", "size 640x480", "center", "background #00000000",
                            "skip-taskbar 0", "show", "focus"});
        QTest::newRow("after sign-in") << 1
            << QStringList({"ready-to-show options", "frameless", "size 1450x800", "center", "background #ff000000",
                            "skip-taskbar 0", "show", "focus", "resizable 1"});
        QTest::newRow("after log-out") << 2
            << QStringList({"ready-to-show options", "frameless", "size 400x600", "center", "background #ff000000",
                            "skip-taskbar 0", "show", "focus", "resizable 0"});
        // Here resizable comes before frameless, whereas after sign-in and log-out it is the last
        // request. The exact comparison catches a swap.
        QTest::newRow("session expired") << 3
            << QStringList({"ready-to-show options", "resizable 1", "frameless", "size 400x600", "center",
                            "background #00000000", "skip-taskbar 0", "show", "focus"});
    }

    void windowOptionSets()
    {
        QFETCH(int, which);
        QFETCH(QStringList, expected);
        switch (which) {
        case 0:
            utils::setWindowSize(640, 480);
            break;
        case 1:
            utils::applyAfterSignInWindow();
            break;
        case 2:
            utils::applyAfterLogOutWindow();
            break;
        default:
            utils::applySessionExpiredWindow();
        }
        // Polls, because the requests may still be running when the function returns. The list
        // starts empty thanks to the new fake from init(), and an extra entry keeps it from
        // matching.
        QTRY_COMPARE(m_platform->windowControl.calls, expected);
    }
};

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
