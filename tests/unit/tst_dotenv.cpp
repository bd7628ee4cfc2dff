// The ".env" reader: every line rule, as a table of text in and value out.

#include "domain/system/Config.h"
#include "domain/system/DotEnv.h"

#include <QTest>

using tovira::system::DotEnv;

// Exercises DotEnv in two ways: the table feeds raw text to the static parse and looks up one key
// in the result, while the later tests load text or a file into an object and read it back through
// get or Config. Config reads from the shared DotEnv::instance(), so the test that uses it clears
// that instance before, between and after its loads. The other tests use local DotEnv objects and
// leave the shared one alone.
class DotEnvTest : public QObject
{
    Q_OBJECT
private slots:
    void parsesLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected"); // "<absent>" when the key must not exist

        // A marker text rather than an empty string, because an empty value is a legal result for
        // rows such as "A=".
        const QString absent = QStringLiteral("<absent>");
        QTest::newRow("plain") << "A=1" << "A" << "1";
        QTest::newRow("trimmed key and value") << "  A  =  hello world  " << "A" << "hello world";
        QTest::newRow("export prefix") << "export A=1" << "A" << "1";
        QTest::newRow("comment line") << "# A=1" << "A" << absent;
        QTest::newRow("trailing comment") << "A=1 # note" << "A" << "1";
        QTest::newRow("hash without quotes after it cuts the value") << "A=abc#def" << "A" << "abc";
        QTest::newRow("hash inside double quotes stays") << "A=\"a # b\"" << "A" << "a # b";
        QTest::newRow("hash inside single quotes stays") << "A='a # b'" << "A" << "a # b";
        QTest::newRow("quoted value then comment") << "A=\"x\" # c" << "A" << "x";
        QTest::newRow("no equals sign is ignored") << "JUSTTEXT" << "JUSTTEXT" << absent;
        QTest::newRow("empty key is ignored") << " =value" << "" << absent;
        QTest::newRow("empty value") << "A=" << "A" << "";
        QTest::newRow("value keeps later equals signs") << "A=b=c" << "A" << "b=c";
        // After C++ escaping the text is A='it\'s \n $B'. Only the \' pair is shortened; \n stays
        // a backslash and an n.
        QTest::newRow("single quotes unescape quote only") << "A='it\\'s \\n $B'" << "A" << "it's \\n $B";
        // Here the two characters \n in the text become a real line break, unlike in the
        // single-quoted row above.
        QTest::newRow("double quotes unescape quote and newline") << "A=\"say \\\"hi\\\"\\nbye\"" << "A" << "say \"hi\"\nbye";
        QTest::newRow("reference") << "B=x\nA=$B-y" << "A" << "x-y";
        QTest::newRow("braced reference") << "B=x\nA=${B}y" << "A" << "xy";
        QTest::newRow("reference in double quotes") << "B=x\nA=\"<$B>\"" << "A" << "<x>";
        QTest::newRow("no reference in single quotes") << "B=x\nA='$B'" << "A" << "$B";
        QTest::newRow("unknown reference is empty") << "A=[$NOPE]" << "A" << "[]";
        // References see only the values of earlier lines, so B is still unknown when A is read.
        QTest::newRow("reference to a later line is empty") << "A=$B\nB=x" << "A" << "";
        // The backslash is dropped and the dollar kept, even though B has a value that could be
        // inserted.
        QTest::newRow("escaped reference stays") << "B=x\nA=\\$B and \\${B}" << "A" << "$B and ${B}";
        QTest::newRow("dollar without a name stays") << "A=cost $5" << "A" << "cost $5";
        QTest::newRow("first occurrence wins") << "A=first\nA=second" << "A" << "first";
        QTest::newRow("windows line ending") << "A=1\r\nB=2\r\n" << "A" << "1";
        QTest::newRow("unbalanced quote is literal") << "A=\"abc" << "A" << "\"abc";
        QTest::newRow("url value") << "API_URL=http://127.0.0.1:3000/api" << "API_URL" << "http://127.0.0.1:3000/api";
    }

    void parsesLines()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const auto values = DotEnv::parse(text);
        // A lookup alone gives an empty string for a missing key, so absence has to be checked
        // with contains.
        if (expected == QLatin1String("<absent>"))
            QVERIFY2(!values.contains(key), qPrintable(values.value(key)));
        else
            QCOMPARE(values.value(key), expected);
    }

    void readingBeforeLoadingIsAnError()
    {
        DotEnv env;
        QVERIFY(!env.isInitialized());
        QVERIFY_THROWS_EXCEPTION(tovira::system::NotInitializedError, env.get(QStringLiteral("API_URL")));
    }

    void emptyOrMissingAssetDoesNotLoad()
    {
        DotEnv env;
        QVERIFY(!env.load(QStringLiteral("   \n  ")));
        QVERIFY(!env.loadFile(QStringLiteral("/nonexistent/.env")));
        QVERIFY(!env.isInitialized());
    }

    void packagedAssetPointsAtTheDevServer()
    {
        DotEnv env;
        // A path starting with ":/" names a Qt resource built into the binary, so this test needs
        // that resource linked in.
        QVERIFY(env.loadFile(QStringLiteral(":/assets/.env")));
        QCOMPARE(env.get(QStringLiteral("API_URL")), QStringLiteral("http://127.0.0.1:3000"));
    }

    void missingKeysTakeTheirFallbacks()
    {
        auto &env = DotEnv::instance();
        // Puts the shared instance back to the unloaded state, which the exception check on the
        // next line depends on.
        env.clear();
        QVERIFY_THROWS_EXCEPTION(tovira::system::NotInitializedError, tovira::system::Config::apiUrl());
        QVERIFY(env.load(QStringLiteral("API_URL=http://a\nAPI_URL=http://b\nGOOGLE_CLIENT_ID=cid\n")));
        using namespace tovira::system;
        QCOMPARE(Config::apiUrl(), QStringLiteral("http://a"));
        QCOMPARE(Config::webSocketUrl(), QStringLiteral("http://127.0.0.1:3000"));
        QCOMPARE(Config::webSocketEmailUrl(), QStringLiteral("http://127.0.0.1:3000/email"));
        QCOMPARE(Config::googleClientId(), QStringLiteral("cid"));
        QCOMPARE(Config::googleOAuthRedirectUrl(), QString());
        env.clear();
        // Once some text is loaded, a missing API_URL reads as an empty string instead of
        // throwing.
        QVERIFY(env.load(QStringLiteral("OTHER=1")));
        QCOMPARE(Config::apiUrl(), QString());
        env.clear();
    }
};

QTEST_GUILESS_MAIN(DotEnvTest)
#include "tst_dotenv.moc"
