// The desktop notifications plug-in on a private D-Bus with a small notification server of our own:
// what reaches Notify, the click coming back as ActionInvoked and opening the message, closing, and a
// bus without a server.

#include "AwaitTask.h"
#include "FakePlatform.h"
#include "InMemoryEmailStore.h"
#include "QtNotifications.h"
#include "domain/api/ApiService.h"
#include "domain/email/EmailService.h"
#include "domain/system/DotEnv.h"
#include "platform/PlatformRegistry.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace tovira;

namespace {

// The server side of org.freedesktop.Notifications: records each Notify and answers with a new id.
class NotificationServer final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call
    {
        QString appName, summary, body;
        QStringList actions;
    };
    QList<Call> calls;
    uint lastId = 0;

public Q_SLOTS:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout)
    {
        Q_UNUSED(replacesId) Q_UNUSED(appIcon) Q_UNUSED(hints) Q_UNUSED(expireTimeout)
        calls.append({appName, summary, body, actions});
        return ++lastId;
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")}; }
};

class NoTransport final : public api::HttpTransport
{
public:
    QCoro::Task<api::TransportReply> send(api::RequestOptions) override
    {
        co_return api::TransportReply{.answered = false, .statusCode = 0, .headers = {}, .body = {}, .error = "offline"};
    }
};

int warnings = 0;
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
    QString m_address;

    void emitSignal(QDBusConnection &server, const QString &name, const QVariantList &arguments)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QtNotifications::path(), QtNotifications::interface(), name);
        signal.setArguments(arguments);
        QVERIFY(server.send(signal));
    }

private slots:
    void initTestCase()
    {
        m_daemon.setProgram(QStringLiteral("dbus-daemon"));
        m_daemon.setArguments({"--session", "--nofork", "--print-address=1"});
        m_daemon.start();
        QVERIFY2(m_daemon.waitForStarted(), "dbus-daemon is needed for this test");
        QVERIFY(m_daemon.waitForReadyRead(10000));
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
    }

    void cleanupTestCase()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }

    void init() { resetApplicationState(); }

    void notifyCarriesTitleEscapedBodyAndTheDefaultAction_andTheClickOpensTheMessage()
    {
        QDBusConnection server = QDBusConnection::connectToBus(m_address, QStringLiteral("server"));
        QDBusConnection client = QDBusConnection::connectToBus(m_address, QStringLiteral("client"));
        QVERIFY(server.isConnected() && client.isConnected());
        NotificationServer notificationServer;
        QVERIFY(server.registerObject(QtNotifications::path(), &notificationServer, QDBusConnection::ExportAllSlots));
        QVERIFY(server.registerService(QtNotifications::service()));

        QtNotifications notifications(client);
        FakePlatform platform;
        platform::HostPlugins table = platform.table();
        table.notifications = &notifications;
        platform::PlatformRegistry::install(table);
        notifications.initialize(QStringLiteral("Tovira"));

        // The mail service, with one stored message, takes the click.
        QVERIFY(system::DotEnv::instance().load(QStringLiteral("API_URL=http://127.0.0.1:9/api\n")));
        InMemoryEmailStore store;
        email::EmailService service(&store, std::make_unique<api::ApiService>(std::make_unique<NoTransport>()));
        service.onInit();
        service.setIsComposeSelected(true);

        const QJsonObject message{{"_id", "m1"},
                                  {"received_from", "ana@example.org"},
                                  {"email_preview", "<b>Lunch</b> & \"plans\" <a href='x'>here</a>"},
                                  {"tags", QJsonArray{"INBOX", "UNREAD"}}};
        awaitTask(service.saveIncomingEmails(QJsonArray{message}));

        QVERIFY(QTest::qWaitFor([&] { return notificationServer.calls.size() == 1; }));
        const NotificationServer::Call call = notificationServer.calls.first();
        QCOMPARE(call.appName, QStringLiteral("Tovira"));
        QCOMPARE(call.summary, QStringLiteral("Tovira - ana@example.org"));
        QCOMPARE(call.body, QStringLiteral("          &lt;b&gt;Lunch&lt;/b&gt; &amp; &quot;plans&quot; "
                                           "&lt;a href='x'&gt;here&lt;/a&gt;\n        "));
        QVERIFY(call.actions.size() >= 2);
        QCOMPARE(call.actions.first(), QStringLiteral("default"));
        QVERIFY(QTest::qWaitFor([&] { return notifications.openCount() == 1; }));

        // Another program's notification and an action we did not offer open nothing.
        emitSignal(server, "ActionInvoked", {uint(99), QStringLiteral("default")});
        emitSignal(server, "ActionInvoked", {notificationServer.lastId, QStringLiteral("reply")});
        QTest::qWait(50);
        QCOMPARE(service.selectedEmailId(), QString());

        emitSignal(server, "ActionInvoked", {notificationServer.lastId, QStringLiteral("default")});
        QVERIFY(QTest::qWaitFor([&] { return service.selectedEmailId() == QStringLiteral("m1"); }));
        QVERIFY(!service.isComposeSelected());
        QVERIFY(platform.windowControl.calls.contains(QStringLiteral("show")));
        QVERIFY(platform.windowControl.calls.contains(QStringLiteral("focus")));

        emitSignal(server, "NotificationClosed", {notificationServer.lastId, uint(2)});
        QVERIFY(QTest::qWaitFor([&] { return notifications.openCount() == 0; }));

        QTest::qWait(20);
        server.unregisterService(QtNotifications::service());
        QDBusConnection::disconnectFromBus(QStringLiteral("server"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        resetApplicationState();
    }

    void withoutAServerItLogsOnceAndCarriesOn()
    {
        QDBusConnection client = QDBusConnection::connectToBus(m_address, QStringLiteral("lonely"));
        QVERIFY(client.isConnected());
        QVERIFY(!client.interface()->isServiceRegistered(QtNotifications::service()).value());
        warnings = 0;
        const auto previous = qInstallMessageHandler(countWarnings);
        {
            QtNotifications notifications(client);
            notifications.initialize(QStringLiteral("Tovira"));
            notifications.show("a", "Tovira - a", "one");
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

QTEST_GUILESS_MAIN(NotificationsTest)
#include "tst_notifications.moc"
