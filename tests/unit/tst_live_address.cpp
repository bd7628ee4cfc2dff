// How a configured live-channel address becomes the WebSocket endpoint and the namespace.

#include "domain/live/LiveAddress.h"

#include <QtTest>

using tovira::live::LiveAddress;

class LiveAddressTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mapsAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("engineUrl");
        QTest::addColumn<QString>("nsp");

        const QString query = QStringLiteral("/socket.io/?EIO=4&transport=websocket");
        QTest::newRow("no path is the main namespace") << "http://127.0.0.1:3000"
                                                       << "ws://127.0.0.1:3000" + query << "/";
        QTest::newRow("a bare slash is the main namespace") << "http://127.0.0.1:3000/"
                                                            << "ws://127.0.0.1:3000" + query << "/";
        QTest::newRow("the path is the namespace") << "http://127.0.0.1:3000/email"
                                                   << "ws://127.0.0.1:3000" + query << "/email";
        QTest::newRow("https becomes wss, default port stays implicit")
            << "https://mail.example.com/email"
            << "wss://mail.example.com" + query << "/email";
        QTest::newRow("ws and wss are taken as they are") << "wss://mail.example.com:8443"
                                                          << "wss://mail.example.com:8443" + query << "/";
        QTest::newRow("scheme and host are case-insensitive") << "HTTP://LOCALHOST:3000/email"
                                                              << "ws://localhost:3000" + query << "/email";
        QTest::newRow("a query travels with the handshake")
            << "http://127.0.0.1:3000/email?tenant=a"
            << "ws://127.0.0.1:3000/socket.io/?tenant=a&EIO=4&transport=websocket"
            << "/email";
        QTest::newRow("a query cannot change the protocol")
            << "http://127.0.0.1:3000/?EIO=3&transport=polling"
            << "ws://127.0.0.1:3000" + query << "/";
        QTest::newRow("user information is not sent") << "http://user:secret@127.0.0.1:3000/email"
                                                      << "ws://127.0.0.1:3000" + query << "/email";
        QTest::newRow("IPv6 loopback") << "http://[::1]:3000/email"
                                       << "ws://[::1]:3000" + query << "/email";
        QTest::newRow("surrounding blanks from the configuration file")
            << "  http://127.0.0.1:3000/email \n"
            << "ws://127.0.0.1:3000" + query << "/email";
    }

    void mapsAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, engineUrl);
        QFETCH(QString, nsp);
        const LiveAddress parsed = LiveAddress::parse(address);
        QVERIFY2(parsed.valid, qPrintable(parsed.error));
        QCOMPARE(parsed.engineUrl.toString(), engineUrl);
        QCOMPARE(parsed.nsp, nsp);
    }

    void refusesUnusableAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("empty") << "";
        QTest::newRow("no scheme") << "127.0.0.1:3000/email";
        QTest::newRow("no host") << "http:///email";
        QTest::newRow("other scheme") << "ftp://127.0.0.1/email";
        QTest::newRow("relative") << "/email";
    }

    void refusesUnusableAddress()
    {
        QFETCH(QString, address);
        const LiveAddress parsed = LiveAddress::parse(address);
        QVERIFY(!parsed.valid);
        QVERIFY(!parsed.error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(LiveAddressTest)
#include "tst_live_address.moc"
