// Session token decoding: the three-part shape, both Base64 alphabets with and without padding, the
// expiry check at its boundary, and the strict reading of the payload's user.

#include "TestTokens.h"
#include "domain/auth/JwtService.h"
#include "domain/email/RecordError.h"
#include "domain/user/User.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using tovira::auth::JwtFormatError;
using tovira::auth::JwtService;
using tovira::user::User;

namespace {

// Chosen so that its Base64 holds both "+" and "/" (standard) or "-" and "_" (URL-safe).
const QByteArray AwkwardPayload = R"({"s":"??>?>>~~üÿ"})";

QString withPayloadPart(const QByteArray &part)
{
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") + QString::fromUtf8(part) + QStringLiteral(".sig");
}

// Sets or (for an undefined value) removes the member at `path` ("user", "google_information", "0", ...).
QJsonValue changed(const QJsonValue &node, QStringList path, const QJsonValue &value)
{
    const QString head = path.takeFirst();
    if (node.isArray()) {
        QJsonArray array = node.toArray();
        const int index = head.toInt();
        if (path.isEmpty())
            array[index] = value;
        else
            array[index] = changed(array[index], path, value);
        return array;
    }
    QJsonObject object = node.toObject();
    if (path.isEmpty()) {
        if (value.isUndefined())
            object.remove(head);
        else
            object.insert(head, value);
    } else {
        object.insert(head, changed(object.value(head), path, value));
    }
    return object;
}

} // namespace

class JwtTest : public QObject
{
    Q_OBJECT

private slots:
    void decode_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("payload"); // expected text; empty with an error
        QTest::addColumn<QString>("error");   // expected message prefix; empty when it decodes

        const QByteArray standard = AwkwardPayload.toBase64();
        const QByteArray urlSafe = AwkwardPayload.toBase64(QByteArray::Base64UrlEncoding);
        QVERIFY(standard.contains('+') && standard.contains('/') && standard.endsWith('='));
        const QString text = QString::fromUtf8(AwkwardPayload);

        QTest::newRow("URL-safe, unpadded")
            << withPayloadPart(urlSafe.chopped(urlSafe.size() - urlSafe.indexOf('='))) << text << "";
        QTest::newRow("URL-safe, padded") << withPayloadPart(urlSafe) << text << "";
        QTest::newRow("standard, padded") << withPayloadPart(standard) << text << "";
        QTest::newRow("standard, unpadded")
            << withPayloadPart(standard.left(standard.indexOf('='))) << text << "";
        QTest::newRow("empty payload part") << withPayloadPart("") << ""
                                            << "";
        QTest::newRow("two parts") << "aaa.bbb"
                                   << ""
                                   << "Invalid token";
        QTest::newRow("four parts") << "a.eyJ9.c.d"
                                    << ""
                                    << "Invalid token";
        QTest::newRow("no dots") << "abc"
                                 << ""
                                 << "Invalid token";
        QTest::newRow("empty token") << ""
                                     << ""
                                     << "Invalid token";
        QTest::newRow("character outside Base64") << withPayloadPart("eyJh*In0") << ""
                                                  << "The token payload is not valid Base64";
        QTest::newRow("length leaves one character") << withPayloadPart("eyJhI") << ""
                                                     << "The token payload is not valid Base64";
        QTest::newRow("non-ASCII in the part") << QStringLiteral("a.eyJ\u00e9.c") << ""
                                               << "The token payload is not valid Base64";
        QTest::newRow("bytes that are not UTF-8")
            << withPayloadPart(QByteArray("\xff\xfe{}").toBase64()) << ""
            << "The token payload is not valid UTF-8";
    }

    void decode()
    {
        QFETCH(QString, token);
        QFETCH(QString, payload);
        QFETCH(QString, error);
        try {
            const QString decoded = JwtService().decode(token);
            QVERIFY2(error.isEmpty(), "decoded although it should fail");
            QCOMPARE(decoded, payload);
        } catch (const JwtFormatError &failure) {
            QVERIFY2(!error.isEmpty(), qPrintable(failure.message()));
            QCOMPARE(failure.message(), error);
        }
    }

    void expiry_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("expected"); // 1 expired, 0 not expired, -1 cannot tell

        const qint64 exp = 1700000000;
        const QDateTime atExp = QDateTime::fromSecsSinceEpoch(exp, Qt::UTC);
        const QString token = testtokens::token(testtokens::payload(exp));
        QTest::newRow("a second before") << token << atExp.addSecs(-1) << 0;
        QTest::newRow("exactly now") << token << atExp << 0;
        QTest::newRow("a millisecond after") << token << atExp.addMSecs(1) << 1;
        QTest::newRow("a day after") << token << atExp.addDays(1) << 1;

        QJsonObject fractional = testtokens::payload(0);
        fractional.insert(QStringLiteral("exp"), double(exp) + 0.75); // whole seconds count
        QTest::newRow("fractional exp, its whole second") << testtokens::token(fractional) << atExp << 0;
        QTest::newRow("fractional exp, half a second on")
            << testtokens::token(fractional) << atExp.addMSecs(500) << 1;

        QJsonObject noExp = testtokens::payload(exp);
        noExp.remove(QStringLiteral("exp"));
        QTest::newRow("no exp") << testtokens::token(noExp) << atExp << -1;
        QJsonObject textExp = testtokens::payload(exp);
        textExp.insert(QStringLiteral("exp"), QString::number(exp));
        QTest::newRow("exp as text") << testtokens::token(textExp) << atExp << -1;
        QJsonObject nullExp = testtokens::payload(exp);
        nullExp.insert(QStringLiteral("exp"), QJsonValue::Null);
        QTest::newRow("exp null") << testtokens::token(nullExp) << atExp << -1;
        QTest::newRow("payload is an array")
            << testtokens::tokenWithPayloadText("[1700000000]") << atExp << -1;
        QTest::newRow("payload is not JSON")
            << testtokens::tokenWithPayloadText("exp=1700000000") << atExp << -1;
        QTest::newRow("not a token") << QStringLiteral("garbage") << atExp << -1;
        QTest::newRow("empty") << QString() << atExp << -1;
    }

    void expiry()
    {
        QFETCH(QString, token);
        QFETCH(QDateTime, now);
        QFETCH(int, expected);
        const JwtService jwt;
        if (expected < 0) {
            QVERIFY_THROWS_EXCEPTION(JwtFormatError, jwt.isExpired(token, now));
            QVERIFY(!jwt.isUsable(token, now)); // an unreadable token is a signed-out one
        } else {
            QCOMPARE(jwt.isExpired(token, now), expected == 1);
            QCOMPARE(jwt.isUsable(token, now), expected == 0);
        }
    }

    void userFromPayload_data()
    {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QJsonValue>("value"); // undefined removes the member
        QTest::addColumn<bool>("decodes");

        const QJsonValue removed(QJsonValue::Undefined);
        QTest::newRow("as minted") << QStringList{"exp"} << QJsonValue(1) << true;
        QTest::newRow("google_emails null")
            << QStringList{"user", "google_emails"} << QJsonValue(QJsonValue::Null) << true;
        QTest::newRow("google_emails absent") << QStringList{"user", "google_emails"} << removed << true;
        QTest::newRow("google_emails text")
            << QStringList{"user", "google_emails"} << QJsonValue("a@b") << false;
        QTest::newRow("no linked accounts")
            << QStringList{"user", "google_information"} << QJsonValue(QJsonArray()) << true;
        QTest::newRow("no user") << QStringList{"user"} << removed << false;
        QTest::newRow("user is text") << QStringList{"user"} << QJsonValue("ada") << false;
        for (const char *key : {"first_name", "last_name", "email_address"}) {
            QTest::addRow("%s missing", key) << QStringList{"user", key} << removed << false;
            QTest::addRow("%s a number", key) << QStringList{"user", key} << QJsonValue(7) << false;
            QTest::addRow("%s null", key)
                << QStringList{"user", key} << QJsonValue(QJsonValue::Null) << false;
        }
        QTest::newRow("verified_email missing") << QStringList{"user", "verified_email"} << removed << false;
        QTest::newRow("verified_email text")
            << QStringList{"user", "verified_email"} << QJsonValue("true") << false;
        QTest::newRow("google_information missing")
            << QStringList{"user", "google_information"} << removed << false;
        QTest::newRow("google_information null")
            << QStringList{"user", "google_information"} << QJsonValue(QJsonValue::Null) << false;
        QTest::newRow("account is text")
            << QStringList{"user", "google_information", "0"} << QJsonValue("x") << false;
        for (const char *key : {"id", "picture", "email", "refresh_token", "access_token"}) {
            QTest::addRow("account %s missing", key)
                << QStringList{"user", "google_information", "1", key} << removed << false;
            QTest::addRow("account %s a boolean", key)
                << QStringList{"user", "google_information", "1", key} << QJsonValue(true) << false;
        }
        QTest::newRow("account verified_email missing")
            << QStringList{"user", "google_information", "0", "verified_email"} << removed << false;
        QTest::newRow("account verified_email a number")
            << QStringList{"user", "google_information", "0", "verified_email"} << QJsonValue(1) << false;
    }

    void userFromPayload()
    {
        QFETCH(QStringList, path);
        QFETCH(QJsonValue, value);
        QFETCH(bool, decodes);
        const QJsonObject payload =
            changed(testtokens::payload(1, {"a@gmail.com", "b@gmail.com"}), path, value).toObject();
        // Through the whole token, as the session reads it.
        const QString token = testtokens::token(payload);
        try {
            const User user = User::fromJson(JwtService().decodePayload(token));
            QVERIFY2(decodes, "decoded although a required member is wrong");
            if (path == QStringList{"user", "google_information"})
                QVERIFY(user.googleInformation.isEmpty());
            else
                QCOMPARE(user.googleInformation.size(), 2);
        } catch (const tovira::email::RecordError &error) {
            QVERIFY2(!decodes, qPrintable(error.message()));
            QVERIFY2(error.message().contains(path.constLast()) || path.constLast() == "0",
                     qPrintable(error.message()));
        }
    }

    void userKeepsOnlyIdAndEmailInOrder()
    {
        const User user = User::fromJson(
            testtokens::payload(1, {"first@gmail.com", "second@gmail.com", "third@gmail.com"}));
        QCOMPARE(user.googleInformation.size(), 3);
        QCOMPARE(user.googleInformation[0].email, QStringLiteral("first@gmail.com"));
        QCOMPARE(user.googleInformation[0].id, QStringLiteral("g1"));
        QCOMPARE(user.googleInformation[2].email, QStringLiteral("third@gmail.com"));
        QCOMPARE(user.firstAccountEmail(), QStringLiteral("first@gmail.com"));
        // What views see: ids and addresses, never the Google tokens.
        const QByteArray forViews = QJsonDocument(QJsonObject::fromVariantMap(user.toVariantMap())).toJson();
        QVERIFY(forViews.contains("second@gmail.com"));
        QVERIFY(!forViews.contains("refresh") && !forViews.contains("access") &&
                !forViews.contains("picture"));
    }
};

QTEST_GUILESS_MAIN(JwtTest)
#include "tst_jwt.moc"
