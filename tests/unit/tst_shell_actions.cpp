// The shell's outward actions: the close button with and without a tray, log-out from the rail,
// and the Compose button without an action of its own.

#include "ScriptedTransport.h"
#include "FakePlatform.h"
#include "InMemoryEmailStore.h"
#include "domain/api/ApiService.h"
#include "domain/email/EmailService.h"
#include "domain/system/DotEnv.h"
#include "domain/system/ServiceRegistry.h"
#include "domain/system/Platform.h"
#include "layout/ShellActions.h"
#include "platform/PlatformRegistry.h"
#include "routes/RouteService.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

using tovira::layout::ShellActions;

// Drives the ShellActions singleton against a fake platform and reads the outcome from the calls
// recorded by the fake window control, from the route stack and from spied signals. The fake is
// rebuilt and the application state reset around every test and data row, since the singletons
// would otherwise carry state over. Log-out may finish later, so its tests wait for loggedOut and
// then give window requests time to arrive; closing and composing are checked as soon as the call
// returns.
class ShellActionsTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_platform = std::make_unique<FakePlatform>();
        resetApplicationState();
    }
    void cleanup()
    {
        resetApplicationState(); // before the store the mail service was given goes
        m_platform.reset();
    }

    // The two minimise rows differ in cause: a tray that is present but unavailable, and no tray
    // entry at all. The last row has a working tray, so it shows that being off desktop outweighs
    // the tray.
    void closeButton_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<bool>("trayInstalled");
        QTest::addColumn<bool>("trayShown");
        QTest::addColumn<QString>("call");
        QTest::newRow("desktop with tray: hide") << true << true << true << "hide";
        QTest::newRow("desktop, tray not shown: minimise") << true << true << false << "minimize";
        QTest::newRow("desktop, no tray plug-in: minimise") << true << false << false << "minimize";
        QTest::newRow("not desktop: close") << false << true << true << "close";
    }

    void closeButton()
    {
        QFETCH(bool, desktop);
        QFETCH(bool, trayInstalled);
        QFETCH(bool, trayShown);
        QFETCH(QString, call);
        tovira::system::setDesktopPlatformOverride(desktop);
        m_platform->tray.available = trayShown;
        if (!trayInstalled) {
            // A copy of the table is installed with just the tray removed, so window requests
            // still reach the same fake and are recorded there.
            auto table = m_platform->table();
            table.tray = nullptr;
            tovira::platform::PlatformRegistry::install(table);
        }
        m_platform->windowControl.calls.clear();
        ShellActions::instance().closeWindow();
        // The whole list is compared, so a second request, such as a close after the hide, fails
        // the row too.
        QCOMPARE(m_platform->windowControl.calls, QStringList{call});
    }

    void logOutShowsLoginInTheSmallFixedWindow()
    {
        auto &routes = tovira::routes::RouteService::instance();
        routes.resetTo(QStringLiteral("/emails"));
        routes.pushNamed(QStringLiteral("/emails/m1"));
        bool sessionCleared = false;
        QString routeDuringLogOut;
        auto saved = ShellActions::sessionLogOut();
        ShellActions::sessionLogOut() = [&]() -> QCoro::Task<> {
            routeDuringLogOut = routes.currentRoute();
            sessionCleared = true;
            co_return;
        };
        QSignalSpy done(&ShellActions::instance(), &ShellActions::loggedOut);
        ShellActions::instance().logUserOut();
        if (done.count() == 0)
            QVERIFY(done.wait(2000));
        ShellActions::sessionLogOut() = saved;

        QVERIFY(sessionCleared);
        QCOMPARE(routeDuringLogOut, QStringLiteral("/emails/m1")); // the session goes first
        QCOMPARE(routes.currentRoute(), QStringLiteral("/login"));
        // Two routes were stacked before the log-out; a depth of 1 means they were replaced, so
        // Back cannot reach the mail.
        QCOMPARE(routes.depth(), 1);
        auto &window = m_platform->windowControl;
        // Window requests may complete after loggedOut, hence the polling.
        QTRY_VERIFY(window.calls.contains(QStringLiteral("resizable 0")));
        QCOMPARE(window.size, QSize(400, 600));
        QVERIFY(window.calls.contains(QStringLiteral("background #ff000000")));
        QVERIFY(window.calls.indexOf(QStringLiteral("show")) <
                window.calls.indexOf(QStringLiteral("resizable 0")));
    }

    void logOutOffDesktopLeavesTheWindowAlone()
    {
        tovira::system::setDesktopPlatformOverride(false);
        QSignalSpy done(&ShellActions::instance(), &ShellActions::loggedOut);
        ShellActions::instance().logUserOut();
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(tovira::routes::RouteService::instance().currentRoute(), QStringLiteral("/login"));
        // An absent call cannot be polled for, so the event loop runs briefly to let a stray
        // request show up.
        QTest::qWait(20);
        QVERIFY(m_platform->windowControl.calls.isEmpty());
    }

    void composeWithoutActionAsksForThePanel()
    {
        QSignalSpy requested(&ShellActions::instance(), &ShellActions::composeRequested);
        ShellActions::instance().selectCompose(); // no mail service yet: only announced
        QCOMPARE(requested.count(), 1);

        QVERIFY(tovira::system::DotEnv::instance().load(QStringLiteral("API_URL=http://127.0.0.1:9\n")));
        // The registry takes ownership and hands back a plain pointer, while the service merely
        // borrows the store.
        auto *mail = tovira::system::ServiceRegistry::instance().put(std::make_unique<tovira::email::EmailService>(
            &m_store, std::make_unique<tovira::api::ApiService>(std::make_unique<ScriptedTransport>())));
        ShellActions::instance().selectCompose();
        QVERIFY(mail->isComposeSelected());
        // The count includes the first request: the signal is sent with a mail service as well as
        // without one.
        QCOMPARE(requested.count(), 2);
    }

private:
    std::unique_ptr<FakePlatform> m_platform;
    // One store serves all tests, as the test object lives for the whole run.
    InMemoryEmailStore m_store;
};

QTEST_MAIN(ShellActionsTest)

#include "tst_shell_actions.moc"
