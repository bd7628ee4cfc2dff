// The live channel against a real Socket.IO 4 server (tests/integration/live_server): namespaces on
// one WebSocket, payload types, refusals, restarts, server disconnects, a frozen server, and
// `toviractl live listen`.

#include "domain/live/LiveAddress.h"
#include "domain/live/LiveManager.h"
#include "domain/live/LiveSocket.h"
#include "live_channel/LiveTestServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

using tovira::live::LiveSocket;

namespace {

// Scheduling noise on a loaded two-core machine; generous, since the bounds checked are seconds apart.
constexpr int SlackMs = 700;

// Has to be a macro: the server must live in the test's own scope, and QFAIL returns from the
// function it stands in, which inside a helper would leave only the helper. Declared first, the
// server is destroyed last, after the sockets that use it.
#define START_SERVER(server, ...)                                                                            \
    LiveTestServer server;                                                                                   \
    if (!server.start(__VA_ARGS__))                                                                          \
    QFAIL(qPrintable(server.error()))

// Gathers the payloads of an event in order of arrival, so tests can wait for a count and then
// look at the contents. The handler keeps a pointer to this object, so it must not be moved or
// destroyed while the socket can still deliver.
struct Received
{
    void listen(LiveSocket &socket, const QString &event)
    {
        socket.on(event, [this](const QJsonValue &payload) { payloads << payload; });
    }
    QList<QJsonValue> payloads;
};

QJsonObject emitCommand(const QString &nsp, const QString &event, const QJsonValue &data)
{
    return {{"cmd", "emit"}, {"nsp", nsp}, {"event", event}, {"data", data}};
}

// The brackets make any JSON value, even a bare string or number, a valid array document, whose
// first element is returned. Malformed text gives an undefined value.
QJsonValue parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0);
}

} // namespace

// Runs the client's live sockets, and the command line listener, against a real server that takes
// commands over a separate control path. A typical test connects, tells the server to emit,
// refuse, restart or freeze, and polls until the client has reacted. The server's own statistics
// then confirm how many connections were really made. Tests that alter the server start their own,
// and the others share one. Time limits come from the client's reconnection delays plus an
// allowance for slow machines.
class LiveChannelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Tests that change no server state share this one; starting node is the slow part of a test.
        if (!m_shared.start())
            QFAIL(qPrintable(m_shared.error()));
    }

    void namespacesShareOneWebSocket()
    {
        START_SERVER(server);
        LiveSocket main(server.address());
        LiveSocket email(server.address(QStringLiteral("/email")));
        // Addresses that differ only in their namespace must lead to the same manager, which owns
        // the connection.
        QCOMPARE(main.manager(), email.manager());
        QTRY_VERIFY_WITH_TIMEOUT(main.isConnected() && email.isConnected(), 10000);

        const QJsonObject stats = server.stats();
        // One WebSocket in total, although both namespaces count a client of their own.
        QCOMPARE(stats.value("engineConnections").toInt(), 1);
        QCOMPARE(stats.value("connected").toObject().value("/").toInt(), 1);
        QCOMPARE(stats.value("connected").toObject().value("/email").toInt(), 1);

        // What we send is what the server's own parser reads; the ack comes back to the right caller.
        const QJsonObject message{{"subject", QString::fromUtf8("Grüße")}, {"ids", QJsonArray{1, 2}}};
        QJsonArray ackArguments;
        // The callback gets the ack's arguments as an array, so a single echoed object comes back
        // as an array of one. The umlauts show that text survives the round trip.
        QVERIFY(email.emitEvent(QStringLiteral("echo"), {message},
                                [&](const QJsonArray &a) { ackArguments = a; }));
        QTRY_COMPARE_WITH_TIMEOUT(ackArguments, QJsonArray{message}, 5000);
        const QJsonArray received = server.stats().value("received").toArray();
        // One event in total and under /email: the other namespace on the same connection did not
        // get a copy.
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.at(0).toObject().value("nsp").toString(), QStringLiteral("/email"));
    }

    void deliversPayloads_data()
    {
        QTest::addColumn<QString>("nsp");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QJsonValue>("payload");
        QTest::newRow("object") << "/"
                                << "user-ready" << parse("{\"token\":\"abc.def.ghi\"}");
        QTest::newRow("object with array")
            << "/"
            << "imported-emails" << parse("{\"emails\":[{\"id\":\"1\",\"subject\":\"Hi\"}]}");
        QTest::newRow("array") << "/email"
                               << "new-gmail-emails"
                               << parse("[{\"id\":\"2\",\"tags\":[\"INBOX\",\"UNREAD\"]},{\"id\":\"3\"}]");
        QTest::newRow("string") << "/"
                                << "update-user-credentials" << QJsonValue(QStringLiteral("new-token"));
        QTest::newRow("number") << "/email"
                                << "count" << QJsonValue(12.5);
        // A server may also emit an ordinary event called "error"; it has to arrive like the
        // others, with its empty object intact.
        QTest::newRow("empty object on error") << "/"
                                               << "error" << QJsonValue(QJsonObject{});
    }

    void deliversPayloads()
    {
        QFETCH(QString, nsp);
        QFETCH(QString, event);
        QFETCH(QJsonValue, payload);
        LiveTestServer &server = m_shared;
        LiveSocket socket(server.address(nsp));
        Received received;
        // Listening starts before the connection is up, so no event can slip past the handler.
        received.listen(socket, event);
        QTRY_VERIFY_WITH_TIMEOUT(socket.isConnected(), 10000);
        // A non-empty answer shows that the server carried out the command, so a missing payload
        // is then the client's doing.
        QVERIFY(!server.command(emitCommand(nsp, event, payload)).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(received.payloads.size(), 1, 5000);
        QCOMPARE(received.payloads.at(0), payload);
    }

    void rebuildsBinaryPayloads()
    {
        LiveTestServer &server = m_shared;
        LiveSocket socket(server.address(QStringLiteral("/email")));
        Received received;
        received.listen(socket, QStringLiteral("attachment"));
        QTRY_VERIFY_WITH_TIMEOUT(socket.isConnected(), 10000);
        // Socket.IO sends binary data in frames of its own, after a text packet that holds a
        // placeholder. The client has to wait for the data and put it back in its place.
        server.command({{"cmd", "emitBinary"},
                        {"nsp", "/email"},
                        {"event", "attachment"},
                        {"base64", "AAEC/w=="},
                        {"extra", "x"}});
        QTRY_COMPARE_WITH_TIMEOUT(received.payloads.size(), 1, 5000);
        // The binary part appears as base64 text in the field where it belongs, next to the
        // ordinary field.
        QCOMPARE(received.payloads.at(0), parse("{\"file\":\"AAEC/w==\",\"extra\":\"x\"}"));
        // The connection carries on with ordinary events.
        server.command(emitCommand("/email", "attachment", 1));
        QTRY_COMPARE_WITH_TIMEOUT(received.payloads.size(), 2, 5000);
    }

    void refusalArrivesAsError_data()
    {
        QTest::addColumn<QString>("nsp");
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<QJsonValue>("error");
        // What the middleware attaches as data must reach the handler along with the message.
        QTest::newRow("middleware refuses /email")
            << "/email" << true
            << parse("{\"message\":\"not authorized for mail\",\"data\":{\"reason\":\"test refusal\"}}");
        // Here the server itself refuses, without the switch, and the error has no data part.
        QTest::newRow("unknown namespace")
            << "/unknown" << false << parse("{\"message\":\"Invalid namespace\"}");
    }

    void refusalArrivesAsError()
    {
        QFETCH(QString, nsp);
        QFETCH(bool, refuse);
        QFETCH(QJsonValue, error);
        START_SERVER(server);
        // Must be set before the sockets connect, since the refusal happens when a namespace is
        // joined.
        server.command({{"cmd", "refuse"}, {"on", refuse}});
        LiveSocket main(server.address());
        LiveSocket refused(server.address(nsp));
        Received errors, mainErrors, events;
        errors.listen(refused, QStringLiteral("error"));
        mainErrors.listen(main, QStringLiteral("error"));
        events.listen(main, QStringLiteral("imported-emails"));

        QTRY_COMPARE_WITH_TIMEOUT(errors.payloads.size(), 1, 10000);
        QCOMPARE(errors.payloads.at(0), error);
        // Inactive means that the socket has given up, unlike one that is merely waiting to
        // reconnect.
        QVERIFY(!refused.isActive());
        QTRY_VERIFY_WITH_TIMEOUT(main.isConnected(), 10000);
        // The error belongs to the refused namespace alone; its neighbour on the shared connection
        // hears nothing.
        QVERIFY(mainErrors.payloads.isEmpty());

        // Shows that the shared WebSocket survives the refusal and still carries events for the
        // main namespace.
        server.command(emitCommand("/", "imported-emails", parse("{\"emails\":[]}")));
        QTRY_COMPARE_WITH_TIMEOUT(events.payloads.size(), 1, 5000);
        // A refusal is final: the client does not knock again.
        QTest::qWait(1700);
        QCOMPARE(errors.payloads.size(), 1);
        QCOMPARE(server.stats().value("engineConnections").toInt(), 1);
    }

    void reconnectsAfterServerRestart_data()
    {
        QTest::addColumn<int>("downMs");
        // The soonest moment after the loss at which the client may be back. In the second row the
        // delays alone would allow 500 + 1000 = 1500 ms, but the server is down for 1700 ms, so
        // that is the bound. It also exceeds the longest first delay of 1500 ms, so the first
        // attempt must fail.
        QTest::addColumn<int>("earliestMs");
        // The first attempt waits 1000 ms spread by half either way; the server is back long before it.
        QTest::newRow("back before the first attempt") << 100 << 500;
        // Still down at the first attempt, which is refused; the second waits 2000 ms spread by half.
        QTest::newRow("refused first attempt") << 1700 << 1700;
    }

    void reconnectsAfterServerRestart()
    {
        QFETCH(int, downMs);
        QFETCH(int, earliestMs);
        START_SERVER(server);
        LiveSocket main(server.address());
        LiveSocket email(server.address(QStringLiteral("/email")));
        Received mail;
        mail.listen(email, QStringLiteral("new-gmail-emails"));
        QTRY_VERIFY_WITH_TIMEOUT(main.isConnected() && email.isConnected(), 10000);

        QElapsedTimer sinceLoss;
        QObject::connect(&email, &LiveSocket::disconnected, &email, [&] { sinceLoss.start(); });
        QElapsedTimer sinceReconnect;
        // Only the first connection after the loss is timed; a later one must not restart the
        // clock.
        QObject::connect(&email, &LiveSocket::connected, &email, [&] {
            if (!sinceReconnect.isValid())
                sinceReconnect.start();
        });
        QVERIFY(!server.command({{"cmd", "restart"}, {"downMs", downMs}}).isEmpty());
        // By the time the server answers, the client must have noticed that the connection was
        // lost, or the times below mean nothing.
        QVERIFY(sinceLoss.isValid());
        // The answer comes once the server listens again. Back before the earliest first attempt, the
        // first attempt must succeed; back later, the second at the latest.
        const qint64 backAfter = sinceLoss.elapsed();
        // 1500 and 3000 ms are the longest first and second delays, 1000 and 2000 ms plus half. A
        // server away for longer than their sum could need a third attempt, which the limits below
        // do not cover.
        QVERIFY2(backAfter < 1500 + 3000, "the test server took too long to restart");
        const qint64 latestMs = backAfter < 500 ? 1500 : 1500 + 3000;
        QTRY_VERIFY_WITH_TIMEOUT(sinceReconnect.isValid(), 15000);
        // Both timers are read now, so their difference is the time from loss to reconnection. If
        // they show 3200 and 700 ms, the client was away for 2500 ms.
        const qint64 waited = sinceLoss.elapsed() - sinceReconnect.elapsed();
        const QString timing =
            QStringLiteral("server back after %1 ms, client after %2 ms").arg(backAfter).arg(waited);
        // The 20 ms allow for timer rounding and for the small gap between the server closing and
        // the client noticing.
        QVERIFY2(waited >= earliestMs - 20, qPrintable(timing));
        QVERIFY2(waited <= latestMs + SlackMs, qPrintable(timing));
        QTRY_VERIFY_WITH_TIMEOUT(main.isConnected(), 5000);

        const QJsonObject stats = server.stats();
        // The count runs on across the restart: one connection before and one after it. Both
        // namespaces share the new one again, and refused attempts are not counted.
        QCOMPARE(stats.value("engineConnections").toInt(), 2);
        QCOMPARE(stats.value("connected").toObject().value("/").toInt(), 1);
        QCOMPARE(stats.value("connected").toObject().value("/email").toInt(), 1);

        // The handler was registered before the restart, so its arrival shows that listeners
        // outlive the connection.
        server.command(emitCommand("/email", "new-gmail-emails", parse("[{\"id\":\"after-restart\"}]")));
        QTRY_COMPARE_WITH_TIMEOUT(mail.payloads.size(), 1, 5000);
    }

    // A server whose payload limit is too small for our own namespace CONNECT would leave the channel
    // open and silent. It counts as a failed connection: the client tries again, and gets through
    // once the server takes enough.
    void aPayloadLimitTooSmallForUsIsAFailedConnection()
    {
        START_SERVER(server);
        LiveSocket email(server.address(QStringLiteral("/email")));
        Received mail;
        mail.listen(email, QStringLiteral("new-gmail-emails"));
        QTRY_VERIFY_WITH_TIMEOUT(email.isConnected(), 10000);

        // "40/email," takes 9 bytes.
        QVERIFY(!server.command({{"cmd", "restart"}, {"downMs", 100}, {"maxPayload", 4}}).isEmpty());
        // A second connection was opened, so the failure lies in joining the namespace and not in
        // reaching the server.
        QTRY_VERIFY_WITH_TIMEOUT(server.stats().value("engineConnections").toInt() >= 2, 10000);
        // A pending attempt is what tells a failed connection from one that is open but silent.
        QTRY_VERIFY_WITH_TIMEOUT(email.manager()->isReconnectPending(), 5000);
        QVERIFY(!email.isConnected());

        QVERIFY(!server.command({{"cmd", "restart"}, {"downMs", 100}, {"maxPayload", 1000000}}).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(email.isConnected(), 15000);
        server.command(emitCommand("/email", "new-gmail-emails", parse("[]")));
        QTRY_COMPARE_WITH_TIMEOUT(mail.payloads.size(), 1, 5000);
    }

    // A message over the client's limit closes the connection before it is gathered in memory; the
    // channel comes back and later events arrive.
    void aMessageOverTheLimitIsRefused()
    {
        START_SERVER(server);
        tovira::live::LiveManagerOptions options;
        options.maxIncomingMessageBytes = 64 * 1024;
        // The manager is created by hand because the options go in there, so the address has to be
        // split into the server part and the namespace.
        const auto address = tovira::live::LiveAddress::parse(server.address(QStringLiteral("/email")));
        LiveSocket email(tovira::live::LiveManager::create(address.engineUrl, options), address.nsp);
        Received big;
        big.listen(email, QStringLiteral("big"));
        Received mail;
        mail.listen(email, QStringLiteral("new-gmail-emails"));
        QTRY_VERIFY_WITH_TIMEOUT(email.isConnected(), 10000);
        // Created after the connection is up, so it counts only the loss caused by the large
        // message.
        QSignalSpy disconnected(&email, &LiveSocket::disconnected);

        // Below the limit it arrives as usual.
        server.command({{"cmd", "emitLarge"}, {"nsp", "/email"}, {"event", "big"}, {"bytes", 32 * 1024}});
        QTRY_COMPARE_WITH_TIMEOUT(big.payloads.size(), 1, 5000);

        // 200 KiB against a limit of 64 KiB, while the 32 KiB before passed.
        server.command({{"cmd", "emitLarge"}, {"nsp", "/email"}, {"event", "big"}, {"bytes", 200 * 1024}});
        QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(email.isConnected(), 15000);
        server.command(emitCommand("/email", "new-gmail-emails", parse("[]")));
        QTRY_COMPARE_WITH_TIMEOUT(mail.payloads.size(), 1, 5000);
        // Still only the small one: the refused message is neither delivered in part nor sent
        // again after the reconnection.
        QCOMPARE(big.payloads.size(), 1);
    }

    void serverDisconnectIsNotRetried()
    {
        START_SERVER(server);
        LiveSocket socket(server.address());
        QTRY_VERIFY_WITH_TIMEOUT(socket.isConnected(), 10000);
        QSignalSpy disconnected(&socket, &LiveSocket::disconnected);
        server.command({{"cmd", "disconnect"}, {"nsp", "/"}});
        QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 1, 5000);
        // The reason separates a deliberate disconnect by the server, which is final, from a lost
        // connection, which is retried.
        QCOMPARE(disconnected.at(0).at(0).toString(), QStringLiteral("io server disconnect"));
        QVERIFY(!socket.isActive());

        // Longer than the first reconnection delay can be.
        QTest::qWait(1500 + SlackMs);
        const QJsonObject stats = server.stats();
        QCOMPARE(stats.value("engineConnections").toInt(), 1);
        // "connections" counts the joins made so far, so it would reach 2 if the client had come
        // back and left again, which "connected" alone would miss.
        QCOMPARE(stats.value("connections").toObject().value("/").toInt(), 1);
        QVERIFY(!socket.isConnected());
    }

    void handlerTearsDownDuringABurst()
    {
        START_SERVER(server);
        // On the heap, because the handler below deletes it in the middle of a delivery.
        auto *socket = new LiveSocket(server.address(QStringLiteral("/email")));
        // A weak pointer shows whether the manager is gone without keeping it alive.
        std::weak_ptr<tovira::live::LiveManager> manager = socket->manager();
        int calls = 0;
        // The socket is its connection's only user, so deleting it closes the WebSocket while the
        // WebSocket is still delivering the frames that came with the first.
        socket->on(QStringLiteral("tick"), [&](const QJsonValue &) {
            // Counted before the delete, and nothing is touched after it, since the socket that is
            // calling no longer exists then.
            ++calls;
            delete socket;
        });
        QTRY_VERIFY_WITH_TIMEOUT(socket->isConnected(), 10000);
        server.command({{"cmd", "burst"}, {"nsp", "/email"}, {"event", "tick"}, {"count", 20}});
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 5000);
        // The manager must go with its last socket, even while its WebSocket is still in the
        // middle of a delivery.
        QVERIFY(manager.expired());
        QTRY_COMPARE_WITH_TIMEOUT(server.stats().value("connected").toObject().value("/email").toInt(), 0,
                                  5000);
        // Gives the other 19 ticks of the burst time to arrive; none may reach the deleted
        // socket's handler.
        QTest::qWait(200);
        QCOMPARE(calls, 1);
    }

    void noticesAFrozenServerAndReconnects()
    {
        const int pingInterval = 300;
        const int pingTimeout = 200;
        // Short ping times keep the test quick: silence should be noticed within 300 + 200 = 500
        // ms.
        START_SERVER(server, pingInterval, pingTimeout);
        LiveSocket socket(server.address(QStringLiteral("/email")));
        Received mail;
        mail.listen(socket, QStringLiteral("new-gmail-emails"));
        QTRY_VERIFY_WITH_TIMEOUT(socket.isConnected(), 10000);
        QSignalSpy disconnected(&socket, &LiveSocket::disconnected);

        // A live server keeps the connection up across many ping cycles.
        QTest::qWait(6 * pingInterval);
        QVERIFY(disconnected.isEmpty());

        QElapsedTimer sinceFreeze;
        server.freeze();
        sinceFreeze.start();
        QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 1, 5000);
        const qint64 noticed = sinceFreeze.elapsed();
        QCOMPARE(disconnected.at(0).at(0).toString(), QStringLiteral("ping timeout"));
        // The limit is 300 + 200 + 700 = 1200 ms, the last part being the allowance for
        // scheduling.
        QVERIFY2(noticed <= pingInterval + pingTimeout + SlackMs,
                 qPrintable(QStringLiteral("noticed after %1 ms").arg(noticed)));

        server.thaw();
        QTRY_VERIFY_WITH_TIMEOUT(socket.isConnected(), 15000);
        server.command(emitCommand("/email", "new-gmail-emails", parse("[]")));
        QTRY_COMPARE_WITH_TIMEOUT(mail.payloads.size(), 1, 5000);
    }

    void toviractlPrintsEventsAndRefusals()
    {
        START_SERVER(server);
        const QString toviractl =
            qEnvironmentVariable("TOVIRA_BUILD_ROOT") + QStringLiteral("/bin/toviractl");
        // An unset build root leads to a path that starts at /bin, and this check then reports
        // that path.
        QVERIFY2(QFileInfo::exists(toviractl), qPrintable(toviractl));

        // Usage errors and unusable addresses end at once with status 2.
        for (const QStringList &arguments : {QStringList{"live"}, QStringList{"live", "listen"},
                                             QStringList{"live", "listen", "ftp://127.0.0.1/email"}}) {
            QProcess wrong;
            wrong.start(toviractl, arguments);
            QVERIFY(wrong.waitForFinished(10000));
            QCOMPARE(wrong.exitCode(), 2);
        }

        QProcess listen;
        listen.start(toviractl, {"live", "listen", server.address("/email"), "--event", "new-gmail-emails"});
        QVERIFY(listen.waitForStarted());
        // Events are not kept for late listeners, so nothing may be sent before the server sees
        // the client in the namespace.
        QTRY_COMPARE_WITH_TIMEOUT(server.stats().value("connected").toObject().value("/email").toInt(), 1,
                                  10000);
        const QJsonValue emails = parse("[{\"id\":\"m1\",\"subject\":\"Hello\"}]");
        server.command(emitCommand("/email", "new-gmail-emails", emails));
        // Sent between two wanted events, so if it were printed it would stand before the second
        // expected line and fail the comparison.
        server.command(emitCommand("/email", "not-asked-for", 1));
        server.command(emitCommand("/email", "new-gmail-emails", QJsonArray{}));
        QByteArray output;
        // Each read returns only new output and may end in mid-line, so the pieces are added up
        // until two line ends are there.
        QTRY_VERIFY_WITH_TIMEOUT((output += listen.readAllStandardOutput()).count('\n') >= 2, 10000);
        const QList<QByteArray> lines = output.trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(QJsonDocument::fromJson(lines.at(0)).object(),
                 (QJsonObject{{"event", "new-gmail-emails"}, {"data", emails}}));
        QCOMPARE(QJsonDocument::fromJson(lines.at(1)).object(),
                 (QJsonObject{{"event", "new-gmail-emails"}, {"data", QJsonArray{}}}));
        // The listener runs until it is stopped, so the test has to end it.
        listen.kill();
        listen.waitForFinished();

        // Without an event list: the application's events, with session tokens hidden.
        QProcess session;
        session.start(toviractl, {"live", "listen", server.address()});
        QVERIFY(session.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(server.stats().value("connected").toObject().value("/").toInt(), 1, 10000);
        server.command(emitCommand("/", "user-ready", QJsonObject{{"token", "secret.jwt.value"}}));
        server.command(emitCommand("/", "update-user-credentials", "renewed.jwt"));
        output.clear();
        QTRY_VERIFY_WITH_TIMEOUT((output += session.readAllStandardOutput()).count('\n') >= 2, 10000);
        // Both tokens contain "jwt", so finding it anywhere means that some of a token was
        // printed.
        QVERIFY2(!output.contains("jwt"), output.constData());
        const QList<QByteArray> sessionLines = output.trimmed().split('\n');
        // Only the token's value is replaced and the object around it stays. "secret.jwt.value"
        // has 6 + 1 + 3 + 1 + 5 = 16 characters.
        QCOMPARE(QJsonDocument::fromJson(sessionLines.at(0)).object(),
                 (QJsonObject{{"event", "user-ready"},
                              {"data", QJsonObject{{"token", "<redacted: 16 characters>"}}}}));
        // Here the payload is itself the token, so the whole string is replaced; "renewed.jwt" has
        // 11 characters.
        QCOMPARE(QJsonDocument::fromJson(sessionLines.at(1)).object(),
                 (QJsonObject{{"event", "update-user-credentials"}, {"data", "<redacted: 11 characters>"}}));
        session.kill();
        session.waitForFinished();

        // A refusal is printed as "error" and ends the listener.
        QProcess refused;
        refused.start(toviractl, {"live", "listen", server.address("/unknown")});
        QVERIFY(refused.waitForFinished(10000));
        // Status 1 stands for a refusal by the server, apart from the 2 for wrong usage.
        QCOMPARE(refused.exitCode(), 1);
        QCOMPARE(QJsonDocument::fromJson(refused.readAllStandardOutput().trimmed()).object(),
                 (QJsonObject{{"event", "error"}, {"data", QJsonObject{{"message", "Invalid namespace"}}}}));
    }

private:
    // Started once in initTestCase and used by the payload tests, which open sockets of their own
    // and leave its settings alone.
    LiveTestServer m_shared;
};

QTEST_GUILESS_MAIN(LiveChannelTest)
#include "tst_live_channel.moc"
