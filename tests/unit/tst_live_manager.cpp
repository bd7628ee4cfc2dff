// The connection logic of the live channel, played against scripted WebSockets and a clock that moves
// only when told: CONNECT handling, pings, reconnection, refusals, malformed input and teardown.

#include "domain/live/LiveManager.h"
#include "domain/live/LiveSocket.h"
#include "domain/system/DiagnosticLog.h"
#include "live_manager/FakeLive.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

using namespace tovira::live;

namespace {

// Loopback address that the scripted network never dials. The first test compares it with the URL
// handed to the transport, and the shared manager test uses it as the address that managers are
// looked up by.
const QUrl engineUrl(QStringLiteral("ws://127.0.0.1:1/socket.io/?EIO=4&transport=websocket"));

// One manager wired to a scripted network, a hand-moved clock and a fixed random draw. Nothing
// here runs on real time or on an event loop, so the effect of a frame or of a clock step can be
// checked on the very next line.
struct Fixture
{
    // A draw of 0.0 means no deviation, so the first reconnect in tests that keep the default
    // comes exactly 1000 ms after the loss.
    explicit Fixture(double random = 0.0)
    {
        LiveManagerOptions options;
        options.transportFactory = network.factory();
        // The manager gets a plain pointer to a member of this fixture, so the clock has to
        // outlive it.
        options.timers = &clock;
        // The draw is captured by value because the manager calls this function long after the
        // constructor's parameter is gone.
        options.random = [random] { return random; };
        manager = LiveManager::create(engineUrl, options);
    }

    // The fixture's reference lets tests make the sockets the manager's only owners.
    std::shared_ptr<LiveManager> takeManager() { return std::move(manager); }

    // Looks the transport up on each call, since a reconnect puts a new one in place. Once the
    // connection is closed there is none and the test aborts here, so tests that expect that state
    // ask network.current() instead.
    FakeNetwork::Transport &wire()
    {
        FakeNetwork::Transport *transport = network.current();
        if (!transport)
            qFatal("no transport");
        return *transport;
    }

    FakeClock clock;
    FakeNetwork network;
    // Declared last and therefore destroyed first, while the clock and the network it was given
    // still exist. Empty after takeManager().
    std::shared_ptr<LiveManager> manager;
};

// Records what one event's handler received.
struct Received
{
    // Adds a handler without replacing earlier ones, so two recorders can listen to the same
    // event. The handler keeps a pointer to this recorder, which must neither move nor go away
    // while frames may still be delivered.
    void listen(LiveSocket &socket, const QString &event)
    {
        socket.on(event, [this](const QJsonValue &payload) { payloads << payload; });
    }
    // In order of arrival. An event without an argument still adds an entry, an undefined value,
    // so the size counts calls.
    QList<QJsonValue> payloads;
};

// The range a reconnect delay must fall in, in milliseconds, with attempts counted from 0. The
// base doubles each time, may deviate by half either way, and is capped at 5000 after the
// deviation. Attempt 0 gives 500 to 1500, attempt 2 gives 2000 to 5000 (6000 capped), and from
// attempt 4 on both bounds are 5000, so the delay is then exact.
std::pair<int, int> backoffBounds(int attempt)
{
    const double base = 1000 * std::pow(2.0, attempt);
    return {int(std::min(base * 0.5, 5000.0)), int(std::min(base * 1.5, 5000.0))};
}

} // namespace

// Plays the server's side by hand. A test creates its sockets, which starts a connection, calls
// handshake() to get past the open packet, then answers each namespace with a "40" frame before
// sending it events. takeSent() hands over what the client sent and empties the list, so a later
// comparison sees new frames only. In a frame the first digit is the Engine.IO type and the second
// the Socket.IO type: "42" is a message that carries an event, "41" one that carries a disconnect.
class LiveManagerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Follows two namespaces from the first connection attempt to their ids. Accepting the
    // WebSocket and sending the open packet are separate steps here, unlike in handshake(), so
    // that the silence between them can be observed.
    void multiplexesNamespacesOverOneConnection()
    {
        Fixture f;
        LiveSocket main(f.manager, QStringLiteral("/"));
        LiveSocket email(f.manager, QStringLiteral("/email"));
        QCOMPARE(f.network.attempts(), 1);
        QCOMPARE(f.wire().m_url, engineUrl);

        f.wire().accept();
        QVERIFY2(f.wire().takeSent().isEmpty(), "nothing goes out before the open packet");
        f.wire().serverText(QStringLiteral("0{\"sid\":\"e\",\"pingInterval\":25000,\"pingTimeout\":20000}"));
        // One CONNECT per socket, in order of creation. The main namespace is left out of the
        // text, while another one is written with a trailing comma.
        QCOMPARE(f.wire().takeSent(), (QStringList{QStringLiteral("40"), QStringLiteral("40/email,")}));

        // Pending: asking again sends no second CONNECT.
        main.open();
        email.open();
        QVERIFY(f.wire().takeSent().isEmpty());

        QSignalSpy mainConnected(&main, &LiveSocket::connected);
        // Each namespace is accepted by its own reply and takes its id from there, not from the
        // "e" of the open packet.
        f.wire().serverText(QStringLiteral("40{\"sid\":\"main-id\"}"));
        f.wire().serverText(QStringLiteral("40/email,{\"sid\":\"email-id\"}"));
        QCOMPARE(mainConnected.count(), 1);
        QVERIFY(main.isConnected() && email.isConnected());
        QCOMPARE(main.id(), QStringLiteral("main-id"));
        QCOMPARE(email.id(), QStringLiteral("email-id"));

        // Connected: still no second CONNECT.
        main.open();
        QVERIFY(f.wire().takeSent().isEmpty());
        QCOMPARE(f.network.attempts(), 1);
    }

    // Sharing depends on the address and on which namespaces are already taken there, so the order
    // counts: the socket on "/" must exist before the manager for "/" is asked for a second time.
    void sharedManagerPerServerAddress()
    {
        const auto first = LiveManager::shared(engineUrl, QStringLiteral("/"));
        LiveSocket main(first, QStringLiteral("/"), false);
        QCOMPARE(LiveManager::shared(engineUrl, QStringLiteral("/email")), first);
        // A namespace that already has a socket there gets a connection of its own.
        const auto second = LiveManager::shared(engineUrl, QStringLiteral("/"));
        QVERIFY(second != first);
        // Differs in the port alone. "/email" was still free on the first manager, so it is the
        // address that leads to another one here.
        const QUrl other(QStringLiteral("ws://127.0.0.1:2/socket.io/?EIO=4&transport=websocket"));
        QVERIFY(LiveManager::shared(other, QStringLiteral("/email")) != first);
    }

    // An event emitted too early is queued, and its ack id is already fixed at that point. Acks
    // are then matched to their callbacks by that id.
    void holdsEventsUntilTheServerAcceptsTheNamespace()
    {
        Fixture f;
        LiveSocket socket(f.manager, QStringLiteral("/email"));
        QJsonArray firstAck;
        QVERIFY(socket.emitEvent(QStringLiteral("echo"), {1},
                                 [&](const QJsonArray &arguments) { firstAck = arguments; }));
        // A reserved name is refused at once, and nothing of it shows up later in the flushed
        // queue.
        QVERIFY(!socket.emitEvent(QStringLiteral("connect")));
        f.wire().handshake();
        // The open packet releases the CONNECT alone. The queued event waits for the server's
        // reply, because the namespace is not usable before that.
        QCOMPARE(f.wire().takeSent(), QStringList{QStringLiteral("40/email,")});

        f.wire().serverText(QStringLiteral("40/email,{\"sid\":\"s\"}"));
        // The id stands between the namespace and the payload. The queued event has id 0, so the
        // next one that wants an ack gets 1.
        QCOMPARE(f.wire().takeSent(), QStringList{QStringLiteral("42/email,0[\"echo\",1]")});
        QVERIFY(socket.emitEvent(QStringLiteral("echo"), {QStringLiteral("x")}, [](const QJsonArray &) {}));
        QVERIFY(socket.emitEvent(QStringLiteral("plain")));
        // An event without a callback carries no id at all.
        QCOMPARE(f.wire().takeSent(), (QStringList{QStringLiteral("42/email,1[\"echo\",\"x\"]"),
                                                   QStringLiteral("42/email,[\"plain\"]")}));

        f.wire().serverText(QStringLiteral("43/email,0[\"ok\",2]"));
        QCOMPARE(firstAck, (QJsonArray{QStringLiteral("ok"), 2}));
        // An ack is answered once; a repeat or an unknown id is dropped.
        firstAck = {};
        f.wire().serverText(QStringLiteral("43/email,0[\"again\"]"));
        f.wire().serverText(QStringLiteral("43/email,9[\"unknown\"]"));
        QVERIFY(firstAck.isEmpty());
    }

    // Each row is a raw frame for the main namespace and the value its handlers should receive.
    void deliversTheFirstArgument_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QJsonValue>("payload");
        QTest::newRow("object") << "42[\"e\",{\"token\":\"t\"}]" << QJsonValue(QJsonObject{{"token", "t"}});
        QTest::newRow("array") << "42[\"e\",[{\"id\":1}]]" << QJsonValue(QJsonArray{QJsonObject{{"id", 1}}});
        QTest::newRow("string") << "42[\"e\",\"token\"]" << QJsonValue(QStringLiteral("token"));
        QTest::newRow("number") << "42[\"e\",42.5]" << QJsonValue(42.5);
        QTest::newRow("null") << "42[\"e\",null]" << QJsonValue();
        QTest::newRow("later arguments ignored") << "42[\"e\",1,2,3]" << QJsonValue(1);
        // Undefined, which is not the same as the null of the row above: a handler can tell a
        // missing argument from an explicit null.
        QTest::newRow("no argument") << "42[\"e\"]" << QJsonValue(QJsonValue::Undefined);
        // Read as type 4, type 2, ack id 17 and then the payload, so a request for an ack does not
        // change what the handler gets.
        QTest::newRow("with an ack id") << "4217[\"e\",true]" << QJsonValue(true);
    }

    // Two handlers listen on the main namespace and one on "/email" for the same event name, which
    // shows both that a frame reaches several handlers and that it stays within its namespace.
    void deliversTheFirstArgument()
    {
        QFETCH(QString, frame);
        QFETCH(QJsonValue, payload);
        Fixture f;
        LiveSocket main(f.manager, QStringLiteral("/"));
        LiveSocket email(f.manager, QStringLiteral("/email"));
        Received onMain, onEmail, twice;
        onMain.listen(main, QStringLiteral("e"));
        twice.listen(main, QStringLiteral("e"));
        onEmail.listen(email, QStringLiteral("e"));
        f.wire().handshake();
        f.wire().serverText(QStringLiteral("40{\"sid\":\"a\"}"));
        f.wire().serverText(QStringLiteral("40/email,{\"sid\":\"b\"}"));

        f.wire().serverText(frame);
        QCOMPARE(onMain.payloads, QList<QJsonValue>{payload});
        QCOMPARE(twice.payloads, QList<QJsonValue>{payload});
        QVERIFY2(onEmail.payloads.isEmpty(), "an event reaches only its namespace");

        // Removal goes by event name. The same frame sent again must leave the recorder at its
        // single entry.
        main.off(QStringLiteral("e"));
        f.wire().serverText(frame);
        QCOMPARE(onMain.payloads.size(), 1);
    }

    // With an interval of 1000 and a timeout of 500 the server may stay silent for 1500 ms. The
    // ping at 1400 moves the deadline to 2900. The event at 2000 does not move it, so the
    // connection still stands at 2899 and is lost at 2900.
    void answersPingsAndNoticesASilentServer()
    {
        Fixture f;
        LiveSocket socket(f.manager, QStringLiteral("/"));
        QSignalSpy disconnected(&socket, &LiveSocket::disconnected);
        f.wire().handshake(1000, 500);
        f.wire().serverText(QStringLiteral("40{\"sid\":\"a\"}"));
        f.wire().takeSent();

        // 100 ms short of the first deadline, so the ping arrives just in time to push it back.
        f.clock.advance(1400);
        f.wire().serverText(QStringLiteral("2"));
        QCOMPARE(f.wire().takeSent(), QStringList{QStringLiteral("3")});

        // Traffic other than pings does not prove the server is alive enough.
        f.clock.advance(600);
        f.wire().serverText(QStringLiteral("42[\"e\",1]"));
        f.clock.advance(899); // 1499 ms after the ping
        QCOMPARE(f.manager->state(), LiveManager::State::Open);
        QVERIFY(disconnected.isEmpty());

        f.clock.advance(1); // pingInterval + pingTimeout after the last ping
        QCOMPARE(f.manager->state(), LiveManager::State::Closed);
        QCOMPARE(disconnected.count(), 1);
        // The signal carries the reason as its first argument.
        QCOMPARE(disconnected.at(0).at(0).toString(), QStringLiteral("ping timeout"));
        QVERIFY(f.manager->isReconnectPending());
        // nextDeadline() is the time left from now, not a point on the clock. A leftover ping
        // timer would show up here as well if it were due earlier.
        QCOMPARE(f.clock.nextDeadline(), 1000); // first attempt with a zero draw

        f.clock.advance(1000);
        QCOMPARE(f.network.attempts(), 2);
        f.wire().handshake(1000, 500);
        // The new connection knows nothing of the old one, so the namespace has to be asked for
        // again.
        QCOMPARE(f.wire().takeSent(), QStringList{QStringLiteral("40")});
    }

    // Ten pings over 1000 ms against a limit of 200 ms keep the connection up for longer than it
    // could last in silence. The frames pile up until the end, so a ping sent by the client itself
    // would stand out among the ten answers.
    void neverPings()
    {
        Fixture f;
        LiveSocket socket(f.manager, QStringLiteral("/"));
        f.wire().handshake(100, 100);
        f.wire().serverText(QStringLiteral("40{\"sid\":\"a\"}"));
        f.wire().takeSent();
        for (int i = 0; i < 10; ++i) {
            f.clock.advance(100);
            f.wire().serverText(QStringLiteral("2"));
        }
        QCOMPARE(f.wire().takeSent(), QStringList(10, QStringLiteral("3")));
    }

    // The rows fix the random draw. By their names the delay does not simply grow with it, as
    // 0.8999 is the shortest and 0.9999 the longest. The test holds each row to the bounds of
    // backoffBounds(), not to one exact delay.
    void reconnectsWithBackoff_data()
    {
        QTest::addColumn<double>("random");
        QTest::newRow("no deviation") << 0.0;
        QTest::newRow("longest") << 0.9999;
        QTest::newRow("shortest") << 0.8999;
        QTest::newRow("middle") << 0.55;
    }

    // Refuses eight attempts in a row, then lets the ninth through and loses it again, to see the
    // delay grow, reach its cap and start over.
    void reconnectsWithBackoff()
    {
        QFETCH(double, random);
        Fixture f(random);
        LiveSocket main(f.manager, QStringLiteral("/"));
        LiveSocket email(f.manager, QStringLiteral("/email"));

        // The server is down: every attempt is refused at once.
        for (int attempt = 0; attempt < 8; ++attempt) {
            QCOMPARE(f.network.attempts(), attempt + 1);
            f.wire().serverClose(QStringLiteral("connection refused"));
            // Read right after the refusal, when the reconnect is the next thing due.
            const qint64 delay = f.clock.nextDeadline();
            const auto [low, high] = backoffBounds(attempt);
            QVERIFY2(delay >= low && delay <= high,
                     qPrintable(QStringLiteral("attempt %1 waits %2 ms").arg(attempt).arg(delay)));
            // Stops 1 ms early to show that no attempt starts ahead of time. The last millisecond
            // then starts exactly one.
            f.clock.advance(delay - 1);
            QCOMPARE(f.network.attempts(), attempt + 1);
            f.clock.advance(1);
        }

        // Back up: both namespaces ask again, once each.
        f.wire().handshake();
        QCOMPARE(f.wire().takeSent(), (QStringList{QStringLiteral("40"), QStringLiteral("40/email,")}));
        f.wire().serverText(QStringLiteral("40{\"sid\":\"a\"}"));
        f.wire().serverText(QStringLiteral("40/email,{\"sid\":\"b\"}"));

        // A success resets the count: the next loss waits like the first.
        f.wire().serverClose();
        QVERIFY(!main.isConnected() && !email.isConnected());
        // A lost socket is not connected but stays active, meaning it is still wanted. This is
        // what makes it ask again, in contrast to one that the server disconnected.
        QVERIFY(main.isActive() && email.isActive());
        // 500 to 1500 ms. Had the count gone on from eight, the wait would be 5000.
        const auto [low, high] = backoffBounds(0);
        QVERIFY(f.clock.nextDeadline() >= low && f.clock.nextDeadline() <= high);
    }

    // "1" closes the whole connection at the Engine.IO level and is followed by a reconnect. It
    // must not be taken for "41", which ends a namespace for good.
    void engineClosePacketIsATransportLoss()
    {
        Fixture f;
        LiveSocket socket(f.manager, QStringLiteral("/"));
        f.wire().handshake();
        f.wire().serverText(QStringLiteral("40{\"sid\":\"a\"}"));
        f.wire().serverText(QStringLiteral("1"));
        QVERIFY(!socket.isConnected());
        QVERIFY(f.manager->isReconnectPending());
    }

    // The limit of 20000 ms covers the WebSocket and the open packet together. Accepting the
    // socket does not stop it, otherwise a server that accepts and then says nothing would hold
    // the client in Opening forever.
    void connectTimeoutCountsToTheOpenPacket()
    {
        Fixture f;
        LiveSocket socket(f.manager, QStringLiteral("/"));
        f.wire().accept(); // the WebSocket is up, the open packet never comes
        f.clock.advance(19999);
        QCOMPARE(f.manager->state(), LiveManager::State::Opening);
        QVERIFY(!f.wire().m_closed);
        f.clock.advance(1);
        QCOMPARE(f.manager->state(), LiveManager::State::Closed);
        // The stalled transport is let go before the retry, so a late open packet cannot revive
        // it.
        QVERIFY(f.network.current() == nullptr);
        QVERIFY(f.manager->isReconnectPending());
        f.clock.advance(1000);
        QCOMPARE(f.network.attempts(), 2);
    }

    // A "41" from the server is a decision, not an accident, so that namespace stays down until
    // the application opens it again. The connection itself lives on for as long as another
    // namespace needs it.
    void serverDisconnectIsNotRetried()
    {
        Fixture f;
        LiveSocket main(f.manager, QStringLiteral("/"));
        LiveSocket email(f.manager, QStringLiteral("/email"));
        QSignalSpy emailDisconnected(&email, &LiveSocket::disconnected);
        f.wire().handshake();
        f.wire().serverText(QStringLiteral("40{\"sid\":\"a\"}"));
        f.wire().serverText(QStringLiteral("40/email,{\"sid\":\"b\"}"));
        f.wire().takeSent();

        f.wire().serverText(QStringLiteral("41/email,"));
        QCOMPARE(emailDisconnected.count(), 1);
        QCOMPARE(emailDisconnected.at(0).at(0).toString(), QStringLiteral("io server disconnect"));
        QVERIFY(!email.isActive());
        QVERIFY(main.isConnected());

        // After a transport loss only the namespace still wanted asks again.
        f.wire().serverClose();
        // Jumps straight to the reconnect, however long the delay.
        f.clock.advance(f.clock.nextDeadline());
        f.wire().handshake();
        QCOMPARE(f.wire().takeSent(), QStringList{QStringLiteral("40")});

        // The last socket disconnected by the server: the connection closes and stays closed.
        f.wire().serverText(QStringLiteral("40{\"sid\":\"c\"}"));
        f.wire().serverText(QStringLiteral("41"));
        QCOMPARE(f.manager->state(), LiveManager::State::Closed);
        QVERIFY(!f.manager->isReconnectPending());
        // -1 means that no timer is left, neither a reconnect nor a ping deadline.
        QCOMPARE(f.clock.nextDeadline(), -1);
        f.clock.advance(60000);
        QCOMPARE(f.network.attempts(), 2);

        // Asked for again by the application, it connects again.
        email.open();
        // Opening a socket the server once disconnected starts a new connection, since the old one
        // was closed when its last namespace left.
        QCOMPARE(f.network.attempts(), 3);
    }

    // The handler receives an object with a message whatever form the refusal had: objects arrive
    // unchanged with their data, and bare text such as "nope" is wrapped as the message.
    void refusalReachesTheErrorHandler_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QJsonValue>("error");
        QTest::newRow("middleware error with data")
            << "44/email,{\"message\":\"not authorized\",\"data\":{\"reason\":\"r\"}}"
            << QJsonValue(QJsonObject{{"message", "not authorized"}, {"data", QJsonObject{{"reason", "r"}}}});
        QTest::newRow("unknown namespace") << "44/email,{\"message\":\"Invalid namespace\"}"
                                           << QJsonValue(QJsonObject{{"message", "Invalid namespace"}});
        QTest::newRow("bare text from an older server")
            << "44/email,\"nope\"" << QJsonValue(QJsonObject{{"message", "nope"}});
    }

    // A refused CONNECT comes out as an "error" event on the refused socket. The other namespace
    // keeps working on the same connection.
    void refusalReachesTheErrorHandler()
    {
        QFETCH(QString, frame);
        QFETCH(QJsonValue, error);
        Fixture f;
        LiveSocket main(f.manager, QStringLiteral("/"));
        LiveSocket email(f.manager, QStringLiteral("/email"));
        Received errors, mainEvents;
        errors.listen(email, QStringLiteral("error"));
        mainEvents.listen(main, QStringLiteral("e"));
        f.wire().handshake();
        f.wire().serverText(QStringLiteral("40{\"sid\":\"a\"}"));
        f.wire().serverText(frame);
        QCOMPARE(errors.payloads, QList<QJsonValue>{error});
        // Inactive like a socket the server disconnected, which is why the reconnect below asks
        // for the main namespace alone.
        QVERIFY(!email.isActive());

        f.wire().serverText(QStringLiteral("42[\"e\",1]"));
        QCOMPARE(mainEvents.payloads, QList<QJsonValue>{QJsonValue(1)});

        // A refused namespace is not asked for again after a reconnect.
        f.wire().takeSent();
        f.wire().serverClose();
        f.clock.advance(f.clock.nextDeadline());
        f.wire().handshake();
        QCOMPARE(f.wire().takeSent(), QStringList{QStringLiteral("40")});
    }

    // An ordinary event may be named "error" too. It reaches the same handlers as a refusal but
    // leaves the socket connected, so a handler cannot tell from the name alone that the namespace
    // is gone.
    void serverErrorEventIsAnEvent()
    {
        Fixture f;
        LiveSocket socket(f.manager, QStringLiteral("/"));
        Received errors;
        errors.listen(socket, QStringLiteral("error"));
        f.wire().handshake();
        f.wire().serverText(QStringLiteral("40{\"sid\":\"a\"}"));
        f.wire().serverText(QStringLiteral("42[\"error\",{}]"));
        QCOMPARE(errors.payloads, QList<QJsonValue>{QJsonValue(QJsonObject{})});
        QVERIFY(socket.isConnected());
    }

    // The third handshake value limits a frame to 30 bytes, including the "42" in front. With 13
    // bytes of frame around the text, 17 characters just fit and 18 do not. An "é" takes two bytes
    // in UTF-8, so a text can be short enough in characters and still be refused. A refusal sends
    // nothing and keeps the connection.
    void neverSendsMoreThanMaxPayload()
    {
        Fixture f;
        LiveSocket socket(f.manager, QStringLiteral("/"));
        f.wire().handshake(25000, 20000, 30);
        f.wire().serverText(QStringLiteral("40{\"sid\":\"a\"}"));
        f.wire().takeSent();
        QVERIFY(socket.emitEvent(QStringLiteral("echo"), {QStringLiteral("12345678901234567")}));
        QCOMPARE(f.wire().takeSent(),
                 QStringList{QStringLiteral("42[\"echo\",\"12345678901234567\"]")}); // 30 bytes
        QVERIFY(!socket.emitEvent(QStringLiteral("echo"), {QStringLiteral("123456789012345678")}));
        // Bytes, not characters, are what the server counts.
        QVERIFY(!socket.emitEvent(QStringLiteral("echo"), {QString::fromUtf8("ééééééééééééééééé")}));
        QVERIFY(f.wire().takeSent().isEmpty());
        QCOMPARE(f.manager->state(), LiveManager::State::Open);
    }

    // The text frames of a row are sent first, then its binary frames.
    void dropsMalformedInput_data()
    {
        QTest::addColumn<QStringList>("frames");
        QTest::addColumn<QList<QByteArray>>("binaryFrames");
        QTest::newRow("empty frame") << QStringList{""} << QList<QByteArray>{};
        QTest::newRow("unknown engine type") << QStringList{"9"} << QList<QByteArray>{};
        QTest::newRow("empty message") << QStringList{"4"} << QList<QByteArray>{};
        QTest::newRow("unknown socket type") << QStringList{"4x"} << QList<QByteArray>{};
        QTest::newRow("broken JSON") << QStringList{"42[\"e\","} << QList<QByteArray>{};
        QTest::newRow("reserved event name") << QStringList{"42[\"connect\",1]"} << QList<QByteArray>{};
        QTest::newRow("event for a namespace without socket")
            << QStringList{"42/other,[\"e\",1]"} << QList<QByteArray>{};
        // Its ping times of 1 ms would replace the agreed ones if the packet were believed.
        QTest::newRow("second open packet")
            << QStringList{"0{\"sid\":\"x\",\"pingInterval\":1,\"pingTimeout\":1}"} << QList<QByteArray>{};
        // Caught by the id check, which expects the first reply's "a" to remain.
        QTest::newRow("repeated connect reply")
            << QStringList{"40{\"sid\":\"other\"}"} << QList<QByteArray>{};
        QTest::newRow("unannounced binary frame") << QStringList{} << QList<QByteArray>{QByteArray("\x01")};
        // One attachment is announced and arrives, but the payload asks for number 3, so the fault
        // shows when the event is put together.
        QTest::newRow("placeholder without attachment")
            << QStringList{"451-[\"e\",{\"_placeholder\":true,\"num\":3}]"}
            << QList<QByteArray>{QByteArray("x")};
        // The attachment never comes. The test's closing text frame arrives in its place, so the
        // half-finished event is dropped and that frame still has to be delivered.
        QTest::newRow("text frame before the attachment")
            << QStringList{"451-[\"e\",{\"_placeholder\":true,\"num\":0}]"} << QList<QByteArray>{};
        QTest::newRow("base64 text frame of the polling transport")
            << QStringList{"bAQID"} << QList<QByteArray>{};
    }

    // Bad input costs the one packet and nothing else: no handler runs, the connection stays open,
    // the id is kept and the next good event gets through.
    void dropsMalformedInput()
    {
        QFETCH(QStringList, frames);
        QFETCH(QList<QByteArray>, binaryFrames);
        Fixture f;
        LiveSocket socket(f.manager, QStringLiteral("/"));
        Received events;
        events.listen(socket, QStringLiteral("e"));
        // Listens for the reserved name as well, so that a "connect" event let through by mistake
        // would be recorded.
        events.listen(socket, QStringLiteral("connect"));
        f.wire().handshake();
        f.wire().serverText(QStringLiteral("40{\"sid\":\"a\"}"));
        // Dropped, but never silently (the diagnostic log is off in release builds).
        if (tovira::system::lcDiagnostic().isDebugEnabled())
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("live .*: dropped")));

        for (const QString &frame : frames)
            f.wire().serverText(frame);
        for (const QByteArray &data : binaryFrames)
            f.wire().serverBinary(data);
        QVERIFY(events.payloads.isEmpty());
        QCOMPARE(f.manager->state(), LiveManager::State::Open);
        QCOMPARE(socket.id(), QStringLiteral("a"));

        f.wire().serverText(QStringLiteral("42[\"e\",\"after\"]"));
        QCOMPARE(events.payloads, QList<QJsonValue>{QJsonValue(QStringLiteral("after"))});
    }

    // "452-" reads as message, binary event, two attachments. The event is held back until both
    // binary frames are in, then each placeholder is replaced by its attachment as base64 text:
    // the bytes 1, 2, 3 become "AQID" and "hi" becomes "aGk=".
    void rebuildsBinaryEvents()
    {
        Fixture f;
        LiveSocket socket(f.manager, QStringLiteral("/email"));
        Received events;
        events.listen(socket, QStringLiteral("bin"));
        f.wire().handshake();
        f.wire().serverText(QStringLiteral("40/email,{\"sid\":\"a\"}"));

        f.wire().serverText(QStringLiteral("452-/"
                                           "email,[\"bin\",{\"a\":{\"_placeholder\":true,\"num\":0},\"b\":{"
                                           "\"_placeholder\":true,\"num\":1}}]"));
        f.wire().serverBinary(QByteArray("\x01\x02\x03", 3));
        QVERIFY(events.payloads.isEmpty());
        f.wire().serverBinary(QByteArray("hi"));
        QCOMPARE(events.payloads, QList<QJsonValue>{QJsonValue(QJsonObject{{"a", "AQID"}, {"b", "aGk="}})});
    }

    // An open packet without ping times cannot be used to watch the server. The connection is
    // dropped and retried at once instead of waiting for the connect timeout.
    void badHandshakeIsALostConnection()
    {
        Fixture f;
        LiveSocket socket(f.manager, QStringLiteral("/"));
        f.wire().accept();
        f.wire().serverText(QStringLiteral("0{\"sid\":\"x\"}"));
        QCOMPARE(f.manager->state(), LiveManager::State::Closed);
        QVERIFY(f.manager->isReconnectPending());
    }

    // The handler closes the last socket while the manager is still delivering a frame to it, so
    // the manager has to cope with losing its connection in the middle of that delivery.
    void handlerDisconnectsItsOwnSocket()
    {
        Fixture f;
        LiveSocket socket(f.manager, QStringLiteral("/"));
        int calls = 0;
        socket.on(QStringLiteral("e"), [&](const QJsonValue &) {
            ++calls;
            socket.close();
        });
        f.wire().handshake();
        f.wire().serverText(QStringLiteral("40{\"sid\":\"a\"}"));
        // Fetched before the event because afterwards there is no current transport and f.wire()
        // would abort.
        FakeNetwork::Transport &wire = f.wire();
        wire.takeSent();
        wire.serverText(QStringLiteral("42[\"e\",1]"));
        QCOMPARE(calls, 1);
        QVERIFY(!socket.isActive());
        // The last socket left: the connection is closed and nothing is retried.
        QVERIFY(f.network.current() == nullptr);
        QVERIFY(!f.manager->isReconnectPending());
    }

    // Two ways into a handler: an event on an accepted namespace and the refusal of a pending one.
    void handlerDestroysItsSocketAndTheConnection_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("frame");
        QTest::newRow("event") << "e"
                               << "42[\"e\",1]";
        QTest::newRow("refusal") << "error"
                                 << "44{\"message\":\"no\"}";
    }

    // Deleting the socket inside its handler also destroys the manager that is calling it. Nothing
    // may be touched afterwards, and the second handler must not run, which is why the count stays
    // at 1.
    void handlerDestroysItsSocketAndTheConnection()
    {
        QFETCH(QString, event);
        QFETCH(QString, frame);
        Fixture f;
        // The socket is the manager's only owner, so its destruction takes the manager with it.
        auto *socket = new LiveSocket(f.takeManager(), QStringLiteral("/"));
        int calls = 0;
        socket->on(event, [&](const QJsonValue &) {
            ++calls;
            // Last statement on purpose: the socket was given this lambda, so nothing captured is
            // used after it is gone.
            delete socket;
        });
        socket->on(event, [&](const QJsonValue &) { ++calls; });
        f.wire().handshake();
        // The refusal row skips the acceptance, as its namespace must still be waiting for an
        // answer.
        if (event != QLatin1String("error"))
            f.wire().serverText(QStringLiteral("40{\"sid\":\"a\"}"));
        f.wire().serverText(frame);
        QCOMPARE(calls, 1);
        QVERIFY(f.network.current() == nullptr);
        // A timer left behind would fire into a destroyed manager.
        QCOMPARE(f.clock.nextDeadline(), -1);
    }

    // The loss of the connection is reported to two sockets, and the handler of one deletes both,
    // the other first. With them goes the manager, so no reconnect may be scheduled after the
    // report.
    void disconnectSignalDestroysSocket()
    {
        Fixture f;
        auto manager = f.takeManager();
        auto *main = new LiveSocket(manager, QStringLiteral("/"));
        auto *email = new LiveSocket(manager, QStringLiteral("/email"));
        // Gives up the test's own reference, leaving the two sockets as the owners.
        manager.reset();
        // Both go away while the connection reports its loss to them.
        QObject::connect(main, &LiveSocket::disconnected, [&] {
            delete email;
            delete main;
        });
        f.wire().handshake();
        f.wire().serverText(QStringLiteral("40{\"sid\":\"a\"}"));
        f.wire().serverText(QStringLiteral("40/email,{\"sid\":\"b\"}"));
        f.wire().serverClose();
        QVERIFY(f.network.current() == nullptr);
        QCOMPARE(f.clock.nextDeadline(), -1);
        f.clock.advance(60000);
        QCOMPARE(f.network.attempts(), 1);
    }

    // Destroying the last owner has to cancel the waiting reconnect.
    void socketGoesAwayWhileAReconnectIsPending()
    {
        Fixture f;
        auto socket = std::make_unique<LiveSocket>(f.takeManager(), QStringLiteral("/"));
        // Watches the manager without keeping it alive, so that expired() can show whether the
        // pending timer holds a reference.
        std::weak_ptr<LiveManager> manager = socket->manager();
        f.wire().handshake();
        f.wire().serverClose();
        QVERIFY(socket->manager()->isReconnectPending());
        socket.reset();
        QVERIFY(manager.expired());
        f.clock.advance(60000);
        QCOMPARE(f.network.attempts(), 1);
    }

    // Leaving a namespace tells the server so, once, and does not disturb the others.
    void disconnectSendsDisconnectAndKeepsOtherNamespaces()
    {
        Fixture f;
        LiveSocket main(f.manager, QStringLiteral("/"));
        auto email = std::make_unique<LiveSocket>(f.manager, QStringLiteral("/email"));
        f.wire().handshake();
        f.wire().serverText(QStringLiteral("40{\"sid\":\"a\"}"));
        f.wire().serverText(QStringLiteral("40/email,{\"sid\":\"b\"}"));
        f.wire().takeSent();
        QSignalSpy disconnected(email.get(), &LiveSocket::disconnected);
        email->close();
        QCOMPARE(disconnected.count(), 1);
        QCOMPARE(f.wire().takeSent(), QStringList{QStringLiteral("41/email,")});
        email.reset();
        // The socket was already closed, so destroying it sends no second disconnect.
        QVERIFY(f.wire().takeSent().isEmpty());
        QCOMPARE(f.manager->state(), LiveManager::State::Open);
        QVERIFY(main.isConnected());
        // A page going away disconnects what it holds.
        {
            LiveSocket other(f.manager, QStringLiteral("/other"));
            // Accepted first, so that leaving the scope ends a connected namespace and not a
            // pending one.
            f.wire().serverText(QStringLiteral("40/other,{\"sid\":\"c\"}"));
            f.wire().takeSent();
        }
        QCOMPARE(f.wire().takeSent(), QStringList{QStringLiteral("41/other,")});
    }
};

// Runs with a QCoreApplication and needs no display. The moc file is included below because the
// class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(LiveManagerTest)
#include "tst_live_manager.moc"
