// The Google consent-screen addresses: parameters, their order and their form encoding.

#include "domain/system/DotEnv.h"
#include "utils/GenerateGoogleUrl.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>

using tovira::system::DotEnv;
using tovira::utils::GenerateGoogleUrl;

namespace {
// Checks the address that GenerateGoogleUrl builds for a login and for a mail import, comparing it
// with text written out by hand. The tests load settings into the shared DotEnv instance, build a
// URL and compare either its raw query or the JSON in its state parameter. Raw comparison pins
// parameter order and escaping, which a parsed query would hide. Because DotEnv is shared by the
// whole process, it is emptied between tests, and the test for missing configuration depends on
// that.
QString queryOf(const QUrl &url)
{
    return url.query(QUrl::FullyEncoded);
}

// Reads the state back as JSON. QUrlQuery leaves a plus as it is, so form-encoded spaces are
// restored by hand. A plus decoded from %2B turns into a space too, so use this only for tokens
// without one.
QJsonObject stateOf(const QUrl &url)
{
    const QUrlQuery query(url);
    const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded).replace(QLatin1Char('+'), QLatin1Char(' '));
    return QJsonDocument::fromJson(state.toUtf8()).object();
}
} // namespace

class GoogleUrlTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this after every test function and every data row, also after a failed one, so
    // no row sees the settings of the row before.
    void cleanup() { DotEnv::instance().clear(); }

    void loginWithUnsetRedirect()
    {
        QVERIFY(DotEnv::instance().load(QStringLiteral("GOOGLE_CLIENT_ID=abc\n")));
        const QUrl url = GenerateGoogleUrl::login();
        QCOMPARE(url.toString(QUrl::RemoveQuery), QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
        QCOMPARE(queryOf(url),
                 QStringLiteral("redirect_uri&client_id=abc&access_type=offline&response_type=code&prompt=consent"
                                "&scope=https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fuserinfo.profile+"
                                "https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fuserinfo.email"
                                "&state=%7B%22action%22%3A%22login%22%2C%22jwt%22%3A%22%22%7D"));
    }

    // The configuration keys as they may be set or missing: a missing key is a bare name, a value is
    // form-encoded.
    void configurationKeys_data()
    {
        QTest::addColumn<QString>("env");
        QTest::addColumn<QString>("head");
        // A comment line alone still counts as loaded configuration: login() then builds a URL
        // with bare names instead of throwing.
        QTest::newRow("both unset") << "# nothing set\n" << "redirect_uri&client_id&access_type=offline&";
        QTest::newRow("client unset") << "GOOGLE_OAUTH_REDIRECT_URL=http://127.0.0.1:3000/cb\n"
                                      << "redirect_uri=http%3A%2F%2F127.0.0.1%3A3000%2Fcb&client_id&access_type=offline&";
        QTest::newRow("set but empty") << "GOOGLE_CLIENT_ID=\nGOOGLE_OAUTH_REDIRECT_URL=\n"
                                       << "redirect_uri&client_id&access_type=offline&";
        // The value runs on past its own equals sign. Its space becomes a plus, while & and =
        // become %26 and %3D, so they can't start another parameter.
        QTest::newRow("reserved characters") << "GOOGLE_CLIENT_ID=a b&c=d/é\n"
                                             << "redirect_uri&client_id=a+b%26c%3Dd%2F%C3%A9&access_type=offline&";
    }

    void configurationKeys()
    {
        QFETCH(QString, env);
        QFETCH(QString, head);
        QVERIFY(DotEnv::instance().load(env));
        const QString query = queryOf(GenerateGoogleUrl::login());
        QCOMPARE(query, head + QStringLiteral("response_type=code&prompt=consent"
                                             "&scope=https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fuserinfo.profile+"
                                             "https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fuserinfo.email"
                                             "&state=%7B%22action%22%3A%22login%22%2C%22jwt%22%3A%22%22%7D"));
    }

    // The token travels inside the "state" JSON; characters of other token alphabets survive the trip.
    void importStateCarriesTheTokenVerbatim_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("base64url") << "eyJh.eyJ1-_.sig";
        // A raw plus would be read as a space by a form decoder, so it has to arrive as %2B.
        QTest::newRow("standard base64") << "ab+/=.cd+/=.e";
        // These two are escaped twice, first for JSON and then for the URL.
        QTest::newRow("quote and backslash") << "a\"b\\c";
    }

    void importStateCarriesTheTokenVerbatim()
    {
        QFETCH(QString, token);
        QVERIFY(DotEnv::instance().load(QStringLiteral("GOOGLE_CLIENT_ID=abc\n")));
        const QUrl url = GenerateGoogleUrl::email(token);
        const QString query = queryOf(url);
        // The 7 is the length of "&state=". Taking everything to the end relies on state being the
        // last parameter.
        const QString encodedState = query.mid(query.indexOf(QStringLiteral("&state=")) + 7);
        // With no raw plus present, plain percent-decoding below, which leaves plus signs alone,
        // gives back the exact text.
        QVERIFY2(!encodedState.contains(QLatin1Char('&')) && !encodedState.contains(QLatin1Char('+')), qPrintable(encodedState));
        const QJsonObject state = QJsonDocument::fromJson(QUrl::fromPercentEncoding(encodedState.toLatin1()).toUtf8()).object();
        // QJsonObject returns its keys sorted, so this proves which keys exist but not their
        // order; the startsWith check below covers the order as written.
        QCOMPARE(state.keys(), (QStringList{"action", "jwt"}));
        QCOMPARE(state.value(u"jwt").toString(), token);
        QVERIFY(QUrl::fromPercentEncoding(encodedState.toLatin1()).startsWith(QStringLiteral("{\"action\":\"email\",\"jwt\":")));
    }

    void importCarriesTheTokenAndTheMailScopes()
    {
        QVERIFY(DotEnv::instance().load(
            QStringLiteral("GOOGLE_CLIENT_ID=id 1\nGOOGLE_OAUTH_REDIRECT_URL=http://127.0.0.1:3000/auth/google/callback\n")));
        const QUrl url = GenerateGoogleUrl::email(QStringLiteral("aaa.bbb.ccc"));
        const QString query = queryOf(url);
        // The closing & makes sure the client id ends right after "id+1".
        QVERIFY(query.startsWith(QStringLiteral("redirect_uri=http%3A%2F%2F127.0.0.1%3A3000%2Fauth%2Fgoogle%2Fcallback&client_id=id+1&")));
        const QUrlQuery items(url);
        // Scopes are joined by a form-encoded space, which is still a plus after decoding, hence
        // the split on it. The list comparison also fixes their order.
        QCOMPARE(items.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded).split(QLatin1Char('+')),
                 QStringList({"https://www.googleapis.com/auth/userinfo.email", "https://mail.google.com/",
                              "https://www.googleapis.com/auth/gmail.modify", "https://www.googleapis.com/auth/gmail.compose",
                              "https://www.googleapis.com/auth/contacts.readonly",
                              "https://www.googleapis.com/auth/contacts.other.readonly"}));
        const QJsonObject state = stateOf(url);
        QCOMPARE(state.value(u"action").toString(), QStringLiteral("email"));
        QCOMPARE(state.value(u"jwt").toString(), QStringLiteral("aaa.bbb.ccc"));
    }

    void formEncoding_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("unreserved") << "Az09-._~" << "k=Az09-._~";
        QTest::newRow("space") << "a b" << "k=a+b";
        QTest::newRow("plus and percent") << "a+b%" << "k=a%2Bb%25";
        QTest::newRow("utf-8") << "é" << "k=%C3%A9";
        // An empty value drops the equals sign as well, which is why unset and empty settings look
        // alike in the login URL.
        QTest::newRow("empty is a bare name") << "" << "k";
    }

    void formEncoding()
    {
        QFETCH(QString, value);
        QFETCH(QString, encoded);
        QCOMPARE(GenerateGoogleUrl::formEncode({{QStringLiteral("k"), value}}), encoded);
    }

    void needsTheConfiguration()
    {
        // Nothing may be loaded before this call, since even a configuration without keys would
        // stop the exception.
        QVERIFY_THROWS_EXCEPTION(tovira::system::NotInitializedError, GenerateGoogleUrl::login());
    }
};

QTEST_GUILESS_MAIN(GoogleUrlTest)
#include "tst_google_url.moc"
