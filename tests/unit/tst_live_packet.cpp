// The Engine.IO and Socket.IO packet codec: what the client accepts from a server, what it refuses,
// and the exact text it sends.

#include "domain/live/EnginePacket.h"
#include "domain/live/SocketPacket.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using tovira::live::EngineHandshake;
using tovira::live::EnginePacket;
using tovira::live::SocketPacket;

namespace {

// Parses one JSON value of any kind. QJsonDocument takes just an array or an object at the top
// level, so the text is wrapped in brackets and the first element taken out, which lets
// "\"refused\"" work too. Broken text gives an undefined value and no error, so a typo in a row
// looks like missing data.
QJsonValue json(const char *text)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + text + "]");
    return document.array().at(0);
}

} // namespace

// Lets the enum travel through QVariant, which addColumn and QFETCH need. It has to stand outside
// the unnamed namespace and before its first use in a test.
Q_DECLARE_METATYPE(SocketPacket::Type)

class LivePacketTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The texts lack the Engine.IO digit in front: "2[\"x\"]" here is "42[\"x\"]" on the wire. The
    // parts follow in a fixed order, namely type, attachment count with a dash, namespace, ack id
    // and data, and a part that is absent shows as its default.
    void decodesServerPackets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<SocketPacket::Type>("type");
        QTest::addColumn<QString>("nsp");
        QTest::addColumn<qint64>("id"); // -1: none
        QTest::addColumn<int>("attachments");
        QTest::addColumn<QJsonValue>("data");

        // Stands for a packet with no data at all, as opposed to one that carries null.
        const QJsonValue none(QJsonValue::Undefined);
        QTest::newRow("connect reply, main namespace")
            << "0{\"sid\":\"abc\"}" << SocketPacket::Connect << "/" << -1LL << 0 << json("{\"sid\":\"abc\"}");
        QTest::newRow("connect reply, other namespace")
            << "0/email,{\"sid\":\"abc\"}" << SocketPacket::Connect << "/email" << -1LL << 0
            << json("{\"sid\":\"abc\"}");
        QTest::newRow("connect error with object")
            << "4/email,{\"message\":\"Invalid namespace\"}" << SocketPacket::ConnectError << "/email" << -1LL
            << 0 << json("{\"message\":\"Invalid namespace\"}");
        QTest::newRow("connect error with text (older servers)")
            << "4\"refused\"" << SocketPacket::ConnectError << "/" << -1LL << 0 << json("\"refused\"");
        QTest::newRow("disconnect") << "1/email," << SocketPacket::Disconnect << "/email" << -1LL << 0
                                    << none;
        // The namespace runs to the comma or, failing that, to the end of the text.
        QTest::newRow("disconnect, namespace without comma")
            << "1/email" << SocketPacket::Disconnect << "/email" << -1LL << 0 << none;
        QTest::newRow("event with object") << "2[\"user-ready\",{\"token\":\"t\"}]" << SocketPacket::Event
                                           << "/" << -1LL << 0 << json("[\"user-ready\",{\"token\":\"t\"}]");
        QTest::newRow("event with ack id") << "2/email,12[\"new-gmail-emails\",[]]" << SocketPacket::Event
                                           << "/email" << 12LL << 0 << json("[\"new-gmail-emails\",[]]");
        // Type 2 followed by id 0, not a type 20. An id of 0 must stay distinct from having none.
        QTest::newRow("event with ack id 0 on main namespace")
            << "20[\"x\"]" << SocketPacket::Event << "/" << 0LL << 0 << json("[\"x\"]");
        QTest::newRow("event with unicode text")
            << QString::fromUtf8("2[\"m\",\"Grüße ✉\"]") << SocketPacket::Event << "/" << -1LL << 0
            << QJsonValue(QJsonArray{QStringLiteral("m"), QString::fromUtf8("Grüße ✉")});
        QTest::newRow("ack") << "3/email,0[1,2]" << SocketPacket::Ack << "/email" << 0LL << 0
                             << json("[1,2]");
        // Decoding reports the number of attachments and leaves the placeholders in the data.
        // Filling them in is the job of rebuildBinary().
        QTest::newRow("binary event")
            << "51-[\"bin\",{\"_placeholder\":true,\"num\":0}]" << SocketPacket::BinaryEvent << "/" << -1LL
            << 1 << json("[\"bin\",{\"_placeholder\":true,\"num\":0}]");
        // Reads as type 5, two attachments, namespace "/email", id 7 and then the array.
        QTest::newRow("binary event, namespace and id")
            << "52-/email,7[\"bin\",{\"_placeholder\":true,\"num\":0},{\"_placeholder\":true,\"num\":1}]"
            << SocketPacket::BinaryEvent << "/email" << 7LL << 2
            << json("[\"bin\",{\"_placeholder\":true,\"num\":0},{\"_placeholder\":true,\"num\":1}]");
        QTest::newRow("numeric event name")
            << "2[1,\"a\"]" << SocketPacket::Event << "/" << -1LL << 0 << json("[1,\"a\"]");
    }

    // Compares each part of the decoded packet with its column. The reason for a refusal becomes
    // the failure message if a row is unexpectedly turned down.
    void decodesServerPackets()
    {
        QFETCH(QString, text);
        QFETCH(SocketPacket::Type, type);
        QFETCH(QString, nsp);
        QFETCH(qint64, id);
        QFETCH(int, attachments);
        QFETCH(QJsonValue, data);

        QString error;
        const auto packet = SocketPacket::decode(text, &error);
        QVERIFY2(packet, qPrintable(error));
        QCOMPARE(packet->type, type);
        QCOMPARE(packet->nsp, nsp);
        // Maps a missing id to the -1 of the table, which no packet can carry.
        QCOMPARE(packet->id.value_or(-1), id);
        QCOMPARE(packet->attachments, attachments);
        QCOMPARE(packet->data, data);
    }

    // Each row breaks one rule, some in the framing and some in the data that a type may carry:
    // events need a non-empty array with a usable name, a connect reply an object, a disconnect
    // nothing.
    void refusesMalformedPackets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("unknown type") << "7[\"x\"]";
        QTest::newRow("not a digit") << "x";
        QTest::newRow("broken JSON") << "2[\"x\",";
        QTest::newRow("trailing garbage") << "2[\"x\"]]";
        QTest::newRow("two JSON values") << "2[\"x\"],[1]";
        QTest::newRow("event without array") << "2{\"a\":1}";
        QTest::newRow("event with empty array") << "2[]";
        QTest::newRow("event name is an object") << "2[{},1]";
        QTest::newRow("reserved event name") << "2[\"connect\",{}]";
        // Names are reserved in other namespaces too, not just in the main one.
        QTest::newRow("reserved: disconnect") << "2/email,[\"disconnect\"]";
        QTest::newRow("connect reply with array") << "0[1]";
        QTest::newRow("connect error with a boolean") << "4/email,true";
        QTest::newRow("disconnect with data") << "1/email,{}";
        QTest::newRow("ack with object") << "30{}";
        QTest::newRow("binary without dash") << "51[\"bin\"]";
        QTest::newRow("binary with zero attachments") << "50-[\"bin\"]";
        // Eleven attachments are refused, while the two in the table of good packets are accepted.
        QTest::newRow("binary with too many attachments") << "511-[\"bin\"]";
        // More than a 32-bit int can hold, so the count has to be checked before it is used as a
        // number.
        QTest::newRow("binary with huge count") << "599999999999-[\"bin\"]";
        QTest::newRow("binary with no count") << "5-[\"bin\"]";
        // The first 2 is the type, which leaves an id of 16 digits.
        QTest::newRow("ack id past 15 digits") << "21234567890123456[\"x\"]";
    }

    // A refusal always has to come with a reason, since the caller gets nothing else to report.
    void refusesMalformedPackets()
    {
        QFETCH(QString, text);
        QString error;
        QVERIFY(!SocketPacket::decode(text, &error));
        QVERIFY(!error.isEmpty());
    }

    // The exact text matters here, as the server parses it. Undefined data adds nothing after the
    // header.
    void encodesClientPackets_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("nsp");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<QString>("text");

        const QJsonValue none(QJsonValue::Undefined);
        QTest::newRow("connect, main namespace") << 0 << "/" << -1LL << none << "0";
        // The comma stays even with nothing behind it.
        QTest::newRow("connect, other namespace") << 0 << "/email" << -1LL << none << "0/email,";
        QTest::newRow("disconnect") << 1 << "/email" << -1LL << none << "1/email,";
        QTest::newRow("event") << 2 << "/" << -1LL << json("[\"echo\",{\"a\":[1,\"b\"]}]")
                               << "2[\"echo\",{\"a\":[1,\"b\"]}]";
        // Id 0 is written out, so the encoder has to go by whether an id is set and not by its
        // value.
        QTest::newRow("event with ack id 0")
            << 2 << "/email" << 0LL << json("[\"echo\",\"x\"]") << "2/email,0[\"echo\",\"x\"]";
    }

    // Builds the packet from its columns and compares the text. Events are also decoded again,
    // which ties both halves of the codec to the same format.
    void encodesClientPackets()
    {
        QFETCH(int, type);
        QFETCH(QString, nsp);
        QFETCH(qint64, id);
        QFETCH(QJsonValue, data);
        QFETCH(QString, text);

        SocketPacket packet{SocketPacket::Type(type), nsp};
        // A negative id in the table means none, so the optional is left unset.
        if (id >= 0)
            packet.id = id;
        packet.data = data;
        QCOMPARE(packet.encode(), text);
        if (type == SocketPacket::Event) {
            const auto decoded = SocketPacket::decode(packet.encode());
            QVERIFY(decoded);
            QCOMPARE(decoded->data, data);
            QCOMPARE(decoded->id.value_or(-1), id);
        }
    }

    // Placeholders are replaced at any depth, in objects as well as arrays, and by index and not
    // by order of appearance: "file" takes attachment 1 and the list attachment 0. An object whose
    // _placeholder is false is ordinary data and stays as it is.
    void rebuildsBinaryPayload()
    {
        // The length is given because the first byte is zero, and without it the array would end
        // before it began. The three bytes become "AAEC" in base64.
        const QList<QByteArray> attachments{QByteArray("\x00\x01\x02", 3), QByteArray("hello")};
        const auto rebuilt =
            SocketPacket::rebuildBinary(json("[\"bin\",{\"file\":{\"_placeholder\":true,\"num\":1},\"list\":["
                                             "{\"_placeholder\":true,\"num\":0}],"
                                             "\"keep\":{\"_placeholder\":false,\"num\":0}}]"),
                                        attachments);
        QVERIFY(rebuilt);
        QCOMPARE(*rebuilt, json("[\"bin\",{\"file\":\"aGVsbG8=\",\"list\":[\"AAEC\"],"
                                "\"keep\":{\"_placeholder\":false,\"num\":0}}]"));
    }

    // The test supplies a single attachment, so 0 is the one valid index.
    void refusesPlaceholderWithoutAttachment_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::newRow("index past the end") << "[\"bin\",{\"_placeholder\":true,\"num\":1}]";
        QTest::newRow("negative index") << "[\"bin\",{\"_placeholder\":true,\"num\":-1}]";
        // Must not be cut down to 0, which would pick a real attachment.
        QTest::newRow("fractional index") << "[\"bin\",{\"_placeholder\":true,\"num\":0.5}]";
        QTest::newRow("index as text") << "[\"bin\",{\"_placeholder\":true,\"num\":\"0\"}]";
        // A missing index must not count as 0 either.
        QTest::newRow("no index") << "[\"bin\",{\"_placeholder\":true}]";
    }

    void refusesPlaceholderWithoutAttachment()
    {
        QFETCH(QString, payload);
        QString error;
        // The temporary UTF-8 copy lives until the end of this statement, so the pointer into it
        // stays valid for the call.
        QVERIFY(!SocketPacket::rebuildBinary(json(payload.toUtf8().constData()), {QByteArray("a")}, &error));
        QVERIFY(!error.isEmpty());
    }

    // The first character is the type and the rest is passed on untouched: "42[\"x\"]" gives type
    // 4 and the payload "2[\"x\"]", which is what SocketPacket::decode() takes.
    void decodesEngineFrames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("type"); // -1: refused
        QTest::addColumn<QString>("payload");
        QTest::newRow("open") << "0{\"sid\":\"s\"}" << 0 << "{\"sid\":\"s\"}";
        QTest::newRow("close") << "1" << 1 << "";
        QTest::newRow("ping") << "2" << 2 << "";
        QTest::newRow("message") << "42[\"x\"]" << 4 << "2[\"x\"]";
        QTest::newRow("noop") << "6" << 6 << "";
        QTest::newRow("empty frame") << "" << -1 << "";
        QTest::newRow("unknown type") << "9" << -1 << "";
        QTest::newRow("base64 frame of the polling transport") << "bAQID" << -1 << "";
    }

    // The payload column is looked at for accepted frames only, so it stays empty in the refused
    // rows.
    void decodesEngineFrames()
    {
        QFETCH(QString, text);
        QFETCH(int, type);
        QFETCH(QString, payload);
        const auto packet = EnginePacket::decode(text);
        QCOMPARE(packet.has_value(), type >= 0);
        if (packet) {
            QCOMPARE(int(packet->type), type);
            QCOMPARE(packet->payload, payload);
        }
        // Does not depend on the row. The extra parentheses keep the macro from splitting its
        // argument at the comma inside the braces.
        QCOMPARE((EnginePacket{EnginePacket::Pong, QString()}.encode()), QStringLiteral("3"));
    }

    // Ping times must be positive numbers that fit a timer. For invalid rows the numeric columns
    // are placeholders that the test does not read.
    void parsesHandshake_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("pingInterval");
        QTest::addColumn<int>("pingTimeout");
        QTest::addColumn<qint64>("maxPayload");
        QTest::newRow("socket.io 4 defaults") << "{\"sid\":\"s\",\"upgrades\":[],\"pingInterval\":25000,"
                                                 "\"pingTimeout\":20000,\"maxPayload\":1000000}"
                                              << true << 25000 << 20000 << 1000000LL;
        // The limit is optional, and 0 stands for its absence, not for a payload of zero bytes.
        QTest::newRow("no maxPayload means no limit")
            << "{\"sid\":\"s\",\"pingInterval\":300,\"pingTimeout\":200}" << true << 300 << 200 << 0LL;
        QTest::newRow("no sid") << "{\"pingInterval\":300,\"pingTimeout\":200}" << false << 0 << 0 << 0LL;
        QTest::newRow("interval as text")
            << "{\"sid\":\"s\",\"pingInterval\":\"300\",\"pingTimeout\":200}" << false << 0 << 0 << 0LL;
        QTest::newRow("zero timeout")
            << "{\"sid\":\"s\",\"pingInterval\":300,\"pingTimeout\":0}" << false << 0 << 0 << 0LL;
        // 1e12 ms is far beyond what an int can hold.
        QTest::newRow("interval that would overflow a timer")
            << "{\"sid\":\"s\",\"pingInterval\":1e12,\"pingTimeout\":200}" << false << 0 << 0 << 0LL;
        QTest::newRow("negative maxPayload")
            << "{\"sid\":\"s\",\"pingInterval\":300,\"pingTimeout\":200,\"maxPayload\":-1}" << false << 0 << 0
            << 0LL;
        QTest::newRow("not an object") << "[1]" << false << 0 << 0 << 0LL;
        QTest::newRow("not JSON") << "{" << false << 0 << 0 << 0LL;
    }

    void parsesHandshake()
    {
        // Hides the json() helper inside this function, where the text is needed unparsed.
        QFETCH(QString, json);
        QFETCH(bool, valid);
        QFETCH(int, pingInterval);
        QFETCH(int, pingTimeout);
        QFETCH(qint64, maxPayload);
        QString error;
        const auto handshake = EngineHandshake::parse(json, &error);
        QCOMPARE(handshake.has_value(), valid);
        // A refused handshake has no values to compare, just a reason, so the row ends here.
        if (!handshake) {
            QVERIFY(!error.isEmpty());
            return;
        }
        QCOMPARE(handshake->sid, QStringLiteral("s"));
        QCOMPARE(handshake->pingInterval, pingInterval);
        QCOMPARE(handshake->pingTimeout, pingTimeout);
        QCOMPARE(handshake->maxPayload, maxPayload);
    }
};

// Defines main(), so this test cannot be linked into one program with another that does the same.
QTEST_GUILESS_MAIN(LivePacketTest)
#include "tst_live_packet.moc"
