// The desktop notifications plug-in on a private D-Bus with a small notification server of our own:
// what reaches Notify, the click coming back as ActionInvoked and opening the message, closing, and a
// bus without a server; and the whole way from new mail at the dev backend, through the mail page's
// live connection, to the notification and back to the open message in a shown window.

#include "AwaitTask.h"
#include "DevBackend.h"
#include "FakePlatform.h"
#include "InMemoryEmailStore.h"
#include "QtNotifications.h"
#include "RecordingNotificationServer.h"
#include "ScriptedTransport.h"
#include "domain/api/ApiService.h"
#include "domain/email/EmailService.h"
#include "domain/auth/JwtService.h"
#include "domain/email/MailTags.h"
#include "domain/system/DotEnv.h"
#include "domain/system/ServiceRegistry.h"
#include "domain/user/SessionTokenStore.h"
#include "domain/user/UserService.h"
#include "pages/email/MailPageConnections.h"
#include "platform/PlatformRegistry.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

using namespace tovira;

namespace {

// Shared between the message handler and the last test: a Qt message handler is a plain function
// and cannot capture a local counter. The test sets it to 0 before installing the handler.
int warnings = 0;
// Counts warnings of the one logging category and drops everything else, so no message is printed
// while it is installed. The category is compared as text after a null check, because the context
// may come without one.
void countWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && context.category && QByteArray(context.category) == "tovira.notifications")
        ++warnings;
    Q_UNUSED(message)
}

} // namespace

class NotificationsTest : public QObject
{
    Q_OBJECT

    QProcess m_daemon;
    // Address of the private bus. Each test opens its own connections to it, under names no other
    // test uses, because Qt hands back the existing connection when a name is already taken.
    QString m_address;

private slots:
    void initTestCase()
    {
        m_daemon.setProgram(QStringLiteral("dbus-daemon"));
        // Without forking, the daemon stays our direct child, so terminate() reaches it. The
        // address goes to descriptor 1, its standard output, where readLine() picks it up.
        m_daemon.setArguments({"--session", "--nofork", "--print-address=1"});
        m_daemon.start();
        QVERIFY2(m_daemon.waitForStarted(), "dbus-daemon is needed for this test");
        QVERIFY(m_daemon.waitForReadyRead(10000));
        // The printed line ends in a newline, which must not become part of the address.
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
    }

    void cleanupTestCase()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }

    // A failed check returns from a test function early and skips the cleanup at its end, so the
    // state is reset before each one as well.
    void init() { resetApplicationState(); }

    void notifyCarriesTitleEscapedBodyAndTheDefaultAction_andTheClickOpensTheMessage()
    {
        // Two separate connections stand for two programs: calls and signals between them really
        // cross the bus, although both ends live in this process.
        QDBusConnection server = QDBusConnection::connectToBus(m_address, QStringLiteral("server"));
        QDBusConnection client = QDBusConnection::connectToBus(m_address, QStringLiteral("client"));
        QVERIFY(server.isConnected() && client.isConnected());
        RecordingNotificationServer notificationServer;
        QVERIFY(notificationServer.publish(server));

        QtNotifications notifications(client);
        FakePlatform platform;
        platform::HostPlugins table = platform.table();
        // Replaces just the notifications entry of the fake table. The table holds a plain
        // pointer, so the plug-in has to outlive its use through the registry.
        table.notifications = &notifications;
        platform::PlatformRegistry::install(table);
        notifications.initialize(QStringLiteral("Tovira"));
        QGuiApplication::setDesktopFileName(QStringLiteral("app.tovira.Tovira"));

        // The mail service, with one stored message, takes the click.
        QVERIFY(system::DotEnv::instance().load(QStringLiteral("API_URL=http://127.0.0.1:9/api\n")));
        // Declared before the service, which keeps working on it through a pointer, so that it is
        // destroyed after the service.
        InMemoryEmailStore store;
        auto offline = std::make_unique<ScriptedTransport>();
        offline->sameTurn = true;
        offline->fallback = ScriptedTransport::unanswered();
        email::EmailService service(&store, std::make_unique<api::ApiService>(std::move(offline)));
        service.onInit();
        // Starts as true so that the check after the click proves that opening the message leaves
        // compose.
        service.setIsComposeSelected(true);

        const QJsonObject message{{"_id", "m1"},
                                  {"received_from", "ana@example.org"},
                                  {"email_preview", "<b>Lunch</b> & \"plans\" <a href='x'>here</a>"},
                                  {"tags", QJsonArray{"INBOX", "UNREAD"}}};
        // Nothing here calls show() directly: saving the unread message is what leads to the
        // notification.
        awaitTask(service.saveIncomingEmails(QJsonArray{message}));

        // Waiting has to keep the event loop running, since the client and the server share this
        // thread.
        QVERIFY(QTest::qWaitFor([&] { return notificationServer.calls.size() == 1; }));
        const RecordingNotificationServer::Call call = notificationServer.calls.first();
        QCOMPARE(call.appName, QStringLiteral("Tovira"));
        // The desktop names and pictures the notification after the installed desktop entry.
        QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("app.tovira.Tovira"));
        QCOMPARE(call.appIcon, QStringLiteral("tovira"));
        QCOMPARE(call.summary, QStringLiteral("Tovira - ana@example.org"));
        // The whitespace counts too: ten spaces before the text, a newline and eight spaces after
        // it. Angle brackets, the ampersand and double quotes are escaped, while the single quotes
        // around x stay as they are.
        QCOMPARE(call.body, QStringLiteral("          &lt;b&gt;Lunch&lt;/b&gt; &amp; &quot;plans&quot; "
                                           "&lt;a href='x'&gt;here&lt;/a&gt;\n        "));
        // Notify lists actions as pairs of key and label, so a single action already takes two
        // entries.
        QVERIFY(call.actions.size() >= 2);
        QCOMPARE(call.actions.first(), QStringLiteral("default"));
        QVERIFY(QTest::qWaitFor([&] { return notifications.openCount() == 1; }));

        // Another program's notification and an action we did not offer open nothing.
        QVERIFY(notificationServer.emitSignal("ActionInvoked", {uint(99), QStringLiteral("default")}));
        QVERIFY(notificationServer.emitSignal("ActionInvoked", {notificationServer.lastId, QStringLiteral("reply")}));
        // There is no event to wait for when nothing should happen, so a short fixed wait lets
        // both signals arrive before the selection is checked.
        QTest::qWait(50);
        QCOMPARE(service.selectedEmailId(), QString());

        QVERIFY(notificationServer.emitSignal("ActionInvoked", {notificationServer.lastId, QStringLiteral("default")}));
        QVERIFY(QTest::qWaitFor([&] { return service.selectedEmailId() == QStringLiteral("m1"); }));
        QVERIFY(!service.isComposeSelected());
        QVERIFY(platform.windowControl.calls.contains(QStringLiteral("show")));
        QVERIFY(platform.windowControl.calls.contains(QStringLiteral("focus")));

        // Closing is reported separately from the click; this signal takes the open count from 1
        // back to 0.
        QVERIFY(notificationServer.emitSignal("NotificationClosed", {notificationServer.lastId, uint(2)}));
        QVERIFY(QTest::qWaitFor([&] { return notifications.openCount() == 0; }));

        QTest::qWait(20);
        notificationServer.withdraw();
        QDBusConnection::disconnectFromBus(QStringLiteral("server"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        resetApplicationState();
    }

    void newMailAtTheBackendIsOpenedFromItsNotification()
    {
        DevBackend backend;
        const QString failure = backend.start({QStringLiteral("--messages"), QStringLiteral("5")});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        QDBusConnection server = QDBusConnection::connectToBus(m_address, QStringLiteral("desktop"));
        QDBusConnection client = QDBusConnection::connectToBus(m_address, QStringLiteral("program"));
        QVERIFY(server.isConnected() && client.isConnected());
        RecordingNotificationServer desktop;
        QVERIFY(desktop.publish(server));

        // The real notifications plug-in; the other desktop parts are fakes that record.
        QtNotifications notifications(client);
        FakePlatform platform;
        platform::HostPlugins table = platform.table();
        table.notifications = &notifications;
        platform::PlatformRegistry::install(table);
        notifications.initialize(QStringLiteral("Tovira"));

        // The token and the backend's settings are put in place before the services are created
        // and the page connects.
        platform.secureStore.entries[user::SessionTokenStore::key()] = backend.token();
        QVERIFY(system::DotEnv::instance().load(backend.envText()));
        InMemoryEmailStore store;
        auto &registry = system::ServiceRegistry::instance();
        // The registry takes ownership; the returned plain pointer is only borrowed by the test.
        email::EmailService *service =
            registry.put(std::make_unique<email::EmailService>(&store, std::make_unique<api::ApiService>()));
        registry.put(std::make_unique<user::UserService>(std::make_unique<auth::JwtService>()));
        service->setIsComposeSelected(true);

        auto page = std::make_unique<pages::MailPageConnections>();
        // Runs on early returns from failed checks too. The page goes first, while the services,
        // the bus and the fakes it may use still exist; being declared after those locals, the
        // guard fires before they are destroyed.
        const auto tearDown = qScopeGuard([&] {
            page.reset();
            QTest::qWait(20);
            desktop.withdraw();
            QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
            QDBusConnection::disconnectFromBus(QStringLiteral("program"));
            resetApplicationState();
        });
        // Called by hand, as no QML engine creates the page here.
        page->componentComplete();
        // Mail is sent only after the backend counts one live connection on /email; earlier there
        // would be nobody to deliver it to, and "delivered" could not be 1.
        QVERIFY(QTest::qWaitFor([&] {
            return backend.control("GET", QStringLiteral("status")).toObject().value("connections").toObject().value("/email").toInt() == 1;
        }, 20000));

        const QJsonObject sent = backend.control("POST", QStringLiteral("new-mail"), {{"count", 1}}).toObject();
        QCOMPARE(sent.value("delivered").toInt(), 1);
        const QString id = sent.value("ids").toArray().first().toString();
        const QString sender = backend.email(id).value("received_from").toString();
        QVERIFY(!id.isEmpty() && !sender.isEmpty());

        QVERIFY(QTest::qWaitFor([&] { return desktop.calls.size() == 1; }, 20000));
        const RecordingNotificationServer::Call call = desktop.calls.first();
        QCOMPARE(call.summary, QStringLiteral("Tovira - ") + sender);
        QCOMPARE(call.actions.value(0), QStringLiteral("default"));
        QVERIFY(QTest::qWaitFor([&] { return notifications.openCount() == 1; }, 20000));
        QVERIFY(service->selectedEmailId().isEmpty());

        // Emptied so that the exact comparison below sees just the calls caused by the click, in
        // order: show, then focus.
        platform.windowControl.calls.clear();
        QVERIFY(desktop.emitSignal(QStringLiteral("ActionInvoked"), {call.id, QStringLiteral("default")}));
        QVERIFY(QTest::qWaitFor([&] { return service->selectedEmailId() == id; }, 20000));
        QVERIFY(!service->isComposeSelected());
        QCOMPARE(platform.windowControl.calls, QStringList({"show", "focus"}));

        // Opened means read: the backend is asked once to drop UNREAD, and the list shows it.
        QVERIFY(QTest::qWaitFor([&] {
            const email::EmailPtr listed = service->emails()->findById(id);
            return listed && !listed->hasTag(email::tag::Unread);
        }, 20000));
        const QJsonArray cleared = backend.requests(QStringLiteral("/email/%1/remove-tag").arg(id));
        QCOMPARE(cleared.size(), 1);
        QCOMPARE(cleared.first().toObject().value("body").toObject().value("tag").toString(), QStringLiteral("UNREAD"));
        QCOMPARE(cleared.first().toObject().value("status").toInt(), 200);
    }

    void withoutAServerItLogsOnceAndCarriesOn()
    {
        QDBusConnection client = QDBusConnection::connectToBus(m_address, QStringLiteral("lonely"));
        QVERIFY(client.isConnected());
        // The bus is shared with the earlier tests, so this makes sure that none of their servers
        // still owns the name.
        QVERIFY(!client.interface()->isServiceRegistered(QtNotifications::service()).value());
        warnings = 0;
        const auto previous = qInstallMessageHandler(countWarnings);
        {
            // The inner block destroys the plug-in while the handler is still installed, so
            // warnings from its destruction would be counted too.
            QtNotifications notifications(client);
            notifications.initialize(QStringLiteral("Tovira"));
            notifications.show("a", "Tovira - a", "one");
            // Shown right after the first, before the event loop has run; the third follows 300 ms
            // later. Together they cover calls made before and after a failure can be known, and
            // all three may produce one warning in total.
            notifications.show("b", "Tovira - b", "two");
            QTest::qWait(300);
            notifications.show("c", "Tovira - c", "three");
            QTest::qWait(300);
            QCOMPARE(notifications.openCount(), 0);
        }
        qInstallMessageHandler(previous);
        QCOMPARE(warnings, 1);
        QDBusConnection::disconnectFromBus(QStringLiteral("lonely"));
    }
};

// Creates a QCoreApplication without a GUI, so the test needs no display.
QTEST_GUILESS_MAIN(NotificationsTest)
#include "tst_notifications.moc"
