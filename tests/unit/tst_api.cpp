// The HTTP client's chain over a scripted transport: what each request carries, the token rules,
// rotation, response decoding, logging without secrets, and the sign-out on an invalid session.

#include "AwaitTask.h"
#include "DiagnosticCapture.h"
#include "FakePlatform.h"
#include "ScriptedTransport.h"
#include "TestTokens.h"
#include "domain/api/ApiService.h"
#include "domain/api/ErrorHandlingInterceptor.h"
#include "layout/ToviraSnackbar.h"
#include "domain/system/DotEnv.h"
#include "domain/system/Platform.h"
#include "domain/system/ServiceRegistry.h"
#include "domain/user/SessionTokenStore.h"
#include "domain/user/UserService.h"
#include "routes/RouteService.h"

#include <QCoroTimer>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkCookie>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace tovira;
using api::ApiResponse;
using api::ApiService;
using api::HttpHeaders;
using api::RequestOptions;
using api::TransportReply;

namespace {

// Builds a reply declared as JSON unless the test names another type. An empty type leaves the
// content type out altogether, which is what the default reply in makeClient uses.
TransportReply answer(int status, const QByteArray &body, const QByteArray &contentType = "application/json",
                      QList<HttpHeaders::Field> extra = {})
{
    return ScriptedTransport::reply(status, body, contentType, std::move(extra));
}

} // namespace

// QtTest keeps table columns as QVariants, so both types must be known to the meta-type system
// before failures_data and tokenPresence_data can use them as columns.
Q_DECLARE_METATYPE(TransportReply)
Q_DECLARE_METATYPE(std::optional<QString>)

class ApiTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<DiagnosticCapture> m_diagnostics;
    std::unique_ptr<FakePlatform> m_platform;
    // Borrowed: the client in m_api owns the transport. The pointer is valid from makeClient until
    // m_api is reset or replaced, so a test that calls makeClient again must read it afresh.
    ScriptedTransport *m_transport = nullptr;
    std::unique_ptr<ApiService> m_api;
    // The token init put in the keyring. Tests compare against it to show that the stored session
    // was left alone.
    QString m_token;

    // Replaces the client with one built from this configuration, over a new transport with an
    // empty request record. The configuration has to be loaded first, because the ApiService
    // constructor throws without one. A failed QVERIFY here leaves just this helper, not the test
    // that called it.
    void makeClient(const QString &env = QStringLiteral("API_URL=http://127.0.0.1:9/api\n"))
    {
        system::DotEnv::instance().clear();
        QVERIFY(system::DotEnv::instance().load(env + QStringLiteral("# client\n")));
        auto transport = std::make_unique<ScriptedTransport>();
        transport->sameTurn = true;
        transport->fallback = answer(200, {}, {});
        // Taken before the move, since the unique_ptr is null afterwards.
        m_transport = transport.get();
        m_api = std::make_unique<ApiService>(std::move(transport));
    }

    // Writes straight into the fake keyring, past SessionTokenStore, so a test can plant a token
    // that is empty or malformed. It needs m_platform to exist.
    void storeToken(const QString &token)
    {
        m_platform->secureStore.entries[user::SessionTokenStore::key()] = token;
    }

    // Reads the fake keyring directly. No entry gives nullopt, while an entry holding an empty
    // string gives an engaged optional; the "empty token" row of tokenPresence depends on that
    // difference.
    std::optional<QString> storedToken() const
    {
        const auto it = m_platform->secureStore.entries.find(user::SessionTokenStore::key());
        return it == m_platform->secureStore.entries.end() ? std::nullopt
                                                           : std::optional<QString>(it->second);
    }

    // For tests that need just the final response. Those that look at the state at the moment of
    // completion, or keep several requests open at once, use QCoro::connect instead.
    ApiResponse run(QCoro::Task<ApiResponse> task) { return awaitTask(std::move(task)); }

    // Empty when no failure was logged. The capture lives for the whole run and init empties it,
    // so the result covers the current test row and not earlier ones.
    QString requestErrorLines() const { return m_diagnostics->containing(QStringLiteral("Request error: ")); }

private slots:
    void initTestCase()
    {
        m_diagnostics = std::make_unique<DiagnosticCapture>();
    }

    // Runs before every test and again before every data row. The platform has to be in place
    // before storeToken, which dereferences it, and the capture is emptied so that log checks
    // start from nothing.
    void init()
    {
        resetApplicationState();
        user::SessionTokenStore::resetUnavailableNotice();
        m_diagnostics->entries.clear();
        m_platform = std::make_unique<FakePlatform>();
        m_platform->secureStore.deferred = true;
        m_token = testtokens::validToken();
        storeToken(m_token);
        makeClient();
    }

    void cleanup()
    {
        QTest::qWait(10); // log-outs that were started without waiting
        // The client goes first, while the platform with its keyring and window control still
        // exists, in the reverse of the order init made them. The wait above gives pending
        // log-outs both to work with.
        m_api.reset();
        resetApplicationState();
        m_platform.reset();
    }

    // The operation number selects the case in the test's switch, where 4 falls to the default
    // branch, the delete. Bodies are compared byte for byte, so key order and the explicit null
    // count.
    void requestsCarryMethodBodyAndOnlyTheTokenCookie_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("body"); // "-" for none
        QTest::newRow("get") << 0 << QByteArray("GET") << QByteArray("-");
        QTest::newRow("post") << 1 << QByteArray("POST") << QByteArray(R"({"z":1,"a":null})");
        QTest::newRow("put without data") << 2 << QByteArray("PUT") << QByteArray("-");
        QTest::newRow("put with data") << 3 << QByteArray("PUT") << QByteArray(R"({"tag":"UNREAD"})");
        QTest::newRow("delete") << 4 << QByteArray("DELETE") << QByteArray("-");
    }

    void requestsCarryMethodBodyAndOnlyTheTokenCookie()
    {
        QFETCH(int, operation);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, body);
        const QString path = QStringLiteral("/email/abc");
        // QJsonObject sorts its keys and would write "a" before "z". The expected body
        // {"z":1,"a":null} therefore passes only if the client keeps the insertion order of this
        // type.
        api::OrderedJsonObject ordered;
        ordered.insert(QStringLiteral("z"), 1).insert(QStringLiteral("a"), QJsonValue::Null);
        // A cookie the server set earlier must not travel: the token replaces the whole header.
        m_api->cookieJar()->setCookiesFromUrl(QNetworkCookie::parseCookies("theme=dark; Path=/"),
                                              QUrl("http://127.0.0.1:9/api/"));
        m_transport->fallback = answer(200, R"({"ok":true})");
        ApiResponse response;
        switch (operation) {
        case 0:
            response = run(m_api->get(path));
            break;
        case 1:
            response = run(m_api->post(path, ordered));
            break;
        case 2:
            response = run(m_api->put(path));
            break;
        case 3:
            response = run(m_api->put(path, QJsonObject{{"tag", "UNREAD"}}));
            break;
        default:
            response = run(m_api->deleteRequest(path));
            break;
        }
        QVERIFY(response.ok());
        QCOMPARE(response.response->data.toObject().value("ok"), QJsonValue(true));
        QCOMPARE(m_transport->requests.size(), 1);
        const RequestOptions &sent = m_transport->requests.constFirst();
        QCOMPARE(sent.method, method);
        QCOMPARE(sent.url, QUrl(QStringLiteral("http://127.0.0.1:9/api/email/abc")));
        // Compares the whole list of cookie fields, so the theme cookie from the jar would fail
        // the test both as a second field and as an addition to the first.
        QCOMPARE(sent.headers.values("cookie"), QList<QByteArray>{"auth_token=" + m_token.toUtf8()});
        QCOMPARE(sent.extra.value(QStringLiteral("withCredentials")), QVariant(true));
        // With no data there must be neither a body nor a content type; an empty JSON object in
        // its place would be a different request.
        if (body == "-") {
            QVERIFY(!sent.body);
            QVERIFY(!sent.headers.contains("Content-Type"));
        } else {
            QCOMPARE(*sent.body, body);
            QCOMPARE(sent.headers.value("content-type"), std::optional<QByteArray>("application/json"));
        }
    }

    // The "sent" column is also the expected outcome: a request that is sent gets the default 200,
    // and one that is held back ends without a response.
    void tokenPresence_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<bool>("sent");
        QTest::newRow("no token") << std::optional<QString>() << false;
        QTest::newRow("empty token counts as present") << std::optional<QString>(QString()) << true;
        // In a Cookie header a semicolon starts another cookie, and in the next row a line break
        // would start another header field. Such a token could not travel as one value, so the
        // request is stopped.
        QTest::newRow("token with a cookie separator")
            << std::optional<QString>(QStringLiteral("a.b.c; admin=1")) << false;
        QTest::newRow("token with a line break")
            << std::optional<QString>(QStringLiteral("a.b.c\r\nX-Evil: 1")) << false;
    }

    // Without a usable token nothing reaches the network, nobody is signed out, no notice is shown.
    void tokenPresence()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(bool, sent);
        // Removes the valid token stored by init; otherwise the "no token" row would still find
        // one.
        m_platform->secureStore.entries.clear();
        if (stored)
            storeToken(*stored);
        // A route other than "/login", so that an unwanted sign-out would show in the route check
        // below.
        routes::RouteService::instance().resetTo(QStringLiteral("/emails"));
        QSignalSpy notices(&api::ToviraSnackbar::instance(), &api::ToviraSnackbar::requested);
        const ApiResponse response = run(m_api->get(QStringLiteral("/email/abc")));
        QCOMPARE(response.ok(), sent);
        QCOMPARE(m_transport->requests.size(), sent ? 1 : 0);
        if (sent)
            QCOMPARE(m_transport->requests[0].headers.value("Cookie"),
                     std::optional<QByteArray>("auth_token=" + stored->toUtf8()));
        QCOMPARE(notices.size(), 0);
        // A request stopped for want of a usable token leaves no line at all, unlike one stopped
        // for a missing API_URL or a dot segment, which logs "Request error: null".
        QCOMPARE(requestErrorLines(), QString());
        QCOMPARE(routes::RouteService::instance().currentRoute(), QStringLiteral("/emails"));
        QCOMPARE(storedToken(), stored);
    }

    // The client from init was built as on a desktop, so a new one is made after the override. The
    // token is still in the keyring; the request goes out without it and succeeds all the same.
    void otherPlatformsSendNoCookie()
    {
        system::setDesktopPlatformOverride(false);
        makeClient();
        QVERIFY(!m_api->cookieJar());
        QVERIFY(run(m_api->get(QStringLiteral("/email/abc"))).ok());
        QVERIFY(!m_transport->requests[0].headers.contains("Cookie"));
    }

    void rotation_data()
    {
        QTest::addColumn<QList<HttpHeaders::Field>>("headers");
        // A marker is needed because this function runs before init, which makes a new m_token for
        // each row, so the old token is not known yet.
        QTest::addColumn<QString>("stored"); // "=" keeps the old token
        // Two accounts, so that the tokens differ and a test can tell which of them was kept.
        const QString first = testtokens::validToken({QStringLiteral("first@gmail.com")});
        const QString second = testtokens::validToken({QStringLiteral("second@gmail.com")});
        const QByteArray f = first.toUtf8();
        const QByteArray s = second.toUtf8();
        QTest::newRow("none") << QList<HttpHeaders::Field>{} << "=";
        QTest::newRow("lower case") << QList<HttpHeaders::Field>{{"auth_token", f}} << first;
        QTest::newRow("any case") << QList<HttpHeaders::Field>{{"Auth_Token", s}} << second;
        QTest::newRow("two fields: the first")
            << QList<HttpHeaders::Field>{{"auth_token", f}, {"auth_token", s}} << first;
        // Repeated header fields may be combined into one with a comma between the values. "first,
        // second" must therefore give the same result as the two separate fields in the row above.
        QTest::newRow("joined values: the first") << QList<HttpHeaders::Field>{{"auth_token", f + ", " + s}} << first;
        QTest::newRow("empty value ignored") << QList<HttpHeaders::Field>{{"auth_token", ""}} << "=";
        QTest::newRow("cookie of that name is not the header")
            << QList<HttpHeaders::Field>{{"Set-Cookie", "auth_token=" + f}} << "=";
        // What does not decode as a session token never replaces a working one.
        QTest::newRow("not a JWT") << QList<HttpHeaders::Field>{{"auth_token", "garbage"}} << "=";
        QTest::newRow("three parts, payload not Base64")
            << QList<HttpHeaders::Field>{{"auth_token", "a.%%%.c"}} << "=";
        QTest::newRow("payload not an object")
            << QList<HttpHeaders::Field>{{"auth_token", testtokens::tokenWithPayloadText("[1]").toUtf8()}} << "=";
        // A complete payload with one member taken out, here and in the next row, so that the
        // missing member is the one reason for the refusal.
        QJsonObject withoutUser = testtokens::payload(testtokens::inOneHour());
        withoutUser.remove(QStringLiteral("user"));
        QTest::newRow("payload without a user")
            << QList<HttpHeaders::Field>{{"auth_token", testtokens::token(withoutUser).toUtf8()}} << "=";
        QJsonObject withoutExpiry = testtokens::payload(testtokens::inOneHour());
        withoutExpiry.remove(QStringLiteral("exp"));
        QTest::newRow("payload without an expiry")
            << QList<HttpHeaders::Field>{{"auth_token", testtokens::token(withoutExpiry).toUtf8()}} << "=";
    }

    // The new token is in the store before the caller's operation goes on.
    void rotation()
    {
        QFETCH(QList<HttpHeaders::Field>, headers);
        QFETCH(QString, stored);
        m_diagnostics->entries.clear();
        m_transport->fallback = answer(200, "{}", "application/json", headers);
        // Filled inside the completion callback, the first moment the caller sees the response.
        // Reading the store after the wait below would also accept a token written too late.
        std::optional<QString> atCompletion;
        bool done = false;
        QCoro::connect(m_api->get(QStringLiteral("/email/abc")), this, [&](const ApiResponse &response) {
            // On failure this returns from the lambda alone. Then done stays false and the
            // QTRY_VERIFY below fails the test.
            QVERIFY(response.ok());
            atCompletion = storedToken();
            done = true;
        });
        QTRY_VERIFY(done);
        QCOMPARE(atCompletion, std::optional<QString>(stored == "=" ? m_token : stored));
        // A refused token is logged with the reason, never with the token.
        const QStringList kept = m_diagnostics->entries.filter(QStringLiteral("Kept the session token"));
        // Empty both when the reply has no such header, as in the Set-Cookie row, and when its
        // value is empty. Neither counts as an offer of a token.
        const QByteArray offered = HttpHeaders(headers).value("auth_token").value_or(QByteArray());
        // One line is expected just when a token was offered and refused. "garbage" with "=" gives
        // 1; the empty value with "=" gives 0; an accepted token gives 0, whatever else came with
        // it.
        QCOMPARE(kept.size(), stored == "=" && !offered.isEmpty() ? 1 : 0);
        for (const QString &line : kept)
            QVERIFY2(!line.contains(QString::fromUtf8(offered)), qPrintable(line));
        // The next request carries it.
        run(m_api->get(QStringLiteral("/email/abc")));
        QCOMPARE(m_transport->requests.last().headers.value("Cookie"),
                 std::optional<QByteArray>("auth_token=" + atCompletion->toUtf8()));
    }

    // The content type decides how the body is read. The bytes {"a":1} become an object under
    // application/problem+json and stay text under text/plain. Rows that fail leave the data
    // column undefined, and the test does not read it.
    void responseBodies_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QJsonValue>("data");
        QTest::newRow("JSON object") << QByteArray("application/json; charset=utf-8")
                                     << QByteArray(R"({"tags":["INBOX"]})") << true
                                     << QJsonValue(QJsonObject{{"tags", QJsonArray{"INBOX"}}});
        QTest::newRow("JSON array") << QByteArray("application/json") << QByteArray("[1,2]") << true
                                    << QJsonValue(QJsonArray{1, 2});
        QTest::newRow("JSON text") << QByteArray("application/json") << QByteArray(R"("done")") << true
                                   << QJsonValue("done");
        QTest::newRow("problem+json") << QByteArray("application/problem+json") << QByteArray(R"({"a":1})")
                                      << true << QJsonValue(QJsonObject{{"a", 1}});
        // An empty body declared as JSON is a success with null data, not a decoding error.
        QTest::newRow("JSON, empty body")
            << QByteArray("application/json") << QByteArray() << true << QJsonValue(QJsonValue::Null);
        QTest::newRow("plain text") << QByteArray("text/plain") << QByteArray(R"({"a":1})") << true
                                    << QJsonValue(R"({"a":1})");
        QTest::newRow("no content type") << QByteArray() << QByteArray("OK") << true << QJsonValue("OK");
        QTest::newRow("declared JSON, is not")
            << QByteArray("application/json") << QByteArray("{oops") << false << QJsonValue();
        // Placed between brackets, a common way to parse a bare JSON value, these bytes would read
        // [1],[2]. That is two arrays and not one element, so a decoder working that way must
        // still refuse them.
        QTest::newRow("declared JSON, two values")
            << QByteArray("application/json") << QByteArray("1],[2") << false << QJsonValue();
    }

    void responseBodies()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(QJsonValue, data);
        m_transport->fallback = answer(200, body, contentType);
        const ApiResponse response = run(m_api->get(QStringLiteral("/x")));
        QCOMPARE(response.ok(), ok);
        if (ok) {
            QCOMPARE(response.response->data, data);
            QCOMPARE(response.response->body, body);
            QCOMPARE(response.response->statusCode, 200);
        } else {
            // The status was 200, yet a body that does not decode makes the request fail. The log
            // shows the raw text, such as "Request error: {oops", since there is no decoded value
            // to print.
            QCOMPARE(requestErrorLines(), QStringLiteral("Request error: ") + QString::fromUtf8(body));
        }
    }

    // A 401 signs out whatever its body holds. With another failing status the reply must be
    // declared as JSON and be an object whose own "message" is "Invalid Credentials"; the same
    // words as a bare string, in plain text or one level deeper do not count.
    void failures_data()
    {
        QTest::addColumn<TransportReply>("reply");
        QTest::addColumn<bool>("signsOut");
        QTest::addColumn<QString>("logged");
        QTest::newRow("404 text") << answer(404, "Not Found", "text/plain") << false
                                  << "Request error: Not Found";
        QTest::newRow("404 JSON") << answer(404, R"({"message":"No such email"})") << false
                                  << R"(Request error: {"message":"No such email"})";
        QTest::newRow("500") << answer(500, "boom", "text/html") << false << "Request error: boom";
        QTest::newRow("302 is not success") << answer(302, "", "") << false << "Request error: ";
        // With no answer there is no body, and the line says null; the transport's error text is
        // not logged. An empty body, as in the 302 row, leaves nothing after the prefix.
        QTest::newRow("no answer") << TransportReply{.error = "Connection refused"} << false
                                   << "Request error: null";
        QTest::newRow("401 JSON") << answer(401, R"({"message":"Invalid Credentials"})") << true
                                  << R"(Request error: {"message":"Invalid Credentials"})";
        QTest::newRow("401 any body") << answer(401, "nope", "text/plain") << true << "Request error: nope";
        QTest::newRow("401 broken JSON")
            << answer(401, "{", "application/json") << true << "Request error: {";
        QTest::newRow("403 Invalid Credentials")
            << answer(403, R"({"message":"Invalid Credentials"})") << true
            << R"(Request error: {"message":"Invalid Credentials"})";
        QTest::newRow("500 Invalid Credentials")
            << answer(500, R"({"message":"Invalid Credentials"})") << true
            << R"(Request error: {"message":"Invalid Credentials"})";
        QTest::newRow("403 other message") << answer(403, R"({"message":"Forbidden"})") << false
                                           << R"(Request error: {"message":"Forbidden"})";
        QTest::newRow("403 message as text body")
            << answer(403, R"("Invalid Credentials")") << false << R"(Request error: "Invalid Credentials")";
        QTest::newRow("403 message in plain text")
            << answer(403, R"({"message":"Invalid Credentials"})", "text/plain") << false
            << R"(Request error: {"message":"Invalid Credentials"})";
        QTest::newRow("403 message nested")
            << answer(403, R"({"error":{"message":"Invalid Credentials"}})") << false
            << R"(Request error: {"error":{"message":"Invalid Credentials"}})";
    }

    // Every failure is logged and ends without response; an invalid session also signs out:
    // log-out, "/login" alone on the route stack, the notice, a 400 × 600 resizable window.
    void failures()
    {
        QFETCH(TransportReply, reply);
        QFETCH(bool, signsOut);
        QFETCH(QString, logged);
        // The registry takes ownership, and users is a borrowed pointer to the service the checks
        // below ask about.
        auto *users = system::ServiceRegistry::instance().put(
            std::make_unique<user::UserService>(std::make_unique<auth::JwtService>()));
        // The sign-in from the stored token may finish some turns later. It has to be complete
        // before the request, or the later checks of isSignedIn would prove nothing.
        QTRY_VERIFY(users->isSignedIn());
        auto &routes = routes::RouteService::instance();
        routes.resetTo(QStringLiteral("/emails"));
        // Makes the stack two deep, so that a depth of 1 afterwards shows that sign-out replaced
        // the whole stack and did not just push or swap the top route.
        routes.pushNamed(QStringLiteral("/emails/abc"));
        QSignalSpy notices(&api::ToviraSnackbar::instance(), &api::ToviraSnackbar::requested);
        // Drops window calls made so far, so that the checks below see what this one request
        // caused.
        m_platform->windowControl.calls.clear();

        m_transport->fallback = reply;
        QVERIFY(!run(m_api->get(QStringLiteral("/email/abc"))).ok());
        QCOMPARE(requestErrorLines(), logged);
        // Lets work started without waiting run to its end. The rows that must not sign out need
        // this as well: without it a sign-out still on its way would go unnoticed.
        QTest::qWait(20);
        if (signsOut) {
            QVERIFY(!storedToken());
            QVERIFY(!users->isSignedIn());
            QCOMPARE(routes.currentRoute(), QStringLiteral("/login"));
            QCOMPARE(routes.depth(), 1);
            QCOMPARE(notices.size(), 1);
            // The signal's arguments are the kind and then the text, so index 1 is the text.
            QCOMPARE(notices[0][1].toString(),
                     QStringLiteral("Your session has expired. Please log in again."));
            QTRY_VERIFY(m_platform->windowControl.calls.contains(QStringLiteral("show")));
            QCOMPARE(m_platform->windowControl.size, QSize(400, 600));
            QVERIFY(m_platform->windowControl.resizable);
            QVERIFY(m_platform->windowControl.calls.contains(QStringLiteral("resizable 1")));
            // After the log-out, the next request is refused before it is sent.
            const qsizetype sentBefore = m_transport->requests.size();
            // The log-out removed the token, so this takes the same path as the "no token" row of
            // tokenPresence.
            QVERIFY(!run(m_api->get(QStringLiteral("/email/abc"))).ok());
            QCOMPARE(m_transport->requests.size(), sentBefore);
        } else {
            QCOMPARE(storedToken(), std::optional<QString>(m_token));
            QVERIFY(users->isSignedIn());
            QCOMPARE(routes.currentRoute(), QStringLiteral("/emails/abc"));
            QCOMPARE(notices.size(), 0);
            QVERIFY(m_platform->windowControl.calls.isEmpty());
        }
    }

    // When "/login" is already the current route, the sign-out does not navigate again but still
    // shows its notice. The spies are made after resetTo so that its own navigation is not
    // counted.
    void invalidSessionOnTheLoginRouteKeepsTheRoute()
    {
        auto &routes = routes::RouteService::instance();
        routes.resetTo(QStringLiteral("/login"));
        QSignalSpy navigations(&routes, &routes::RouteService::navigated);
        QSignalSpy notices(&api::ToviraSnackbar::instance(), &api::ToviraSnackbar::requested);
        m_transport->fallback = answer(401, "{}");
        QVERIFY(!run(m_api->get(QStringLiteral("/x"))).ok());
        QCOMPARE(navigations.size(), 0);
        QCOMPARE(notices.size(), 1);
    }

    void overlappingInvalidSessionsNavigateOnce()
    {
        auto &routes = routes::RouteService::instance();
        routes.resetTo(QStringLiteral("/emails"));
        QSignalSpy navigations(&routes, &routes::RouteService::navigated);
        QSignalSpy notices(&api::ToviraSnackbar::instance(), &api::ToviraSnackbar::requested);
        // Holding the replies makes the three requests overlap. Answered one by one, the first 401
        // would remove the token and the other two would be stopped before they were sent.
        m_transport->holdAll = true;
        m_transport->fallback = answer(401, R"({"message":"Invalid Credentials"})");
        int completed = 0;
        for (int i = 0; i < 3; ++i)
            QCoro::connect(m_api->get(QStringLiteral("/email/m%1").arg(i)), this, [&](const ApiResponse &r) {
                QVERIFY(!r.ok());
                ++completed;
            });
        // All three must have reached the transport, and so be past the token check, before any
        // reply is let go.
        QTRY_COMPARE(m_transport->requests.size(), 3);
        m_transport->release();
        QTRY_COMPARE(completed, 3);
        // The first refusal moves to "/login" and the other two find that route already current,
        // so there is one navigation but three notices.
        QCOMPARE(navigations.size(), 1);
        QCOMPARE(routes.currentRoute(), QStringLiteral("/login"));
        QCOMPARE(notices.size(), 3);
        // Queued one after another: one showing, two waiting.
        QCOMPARE(api::ToviraSnackbar::instance().pendingCount(), 2);
    }

    // The client only reports an expired session, once per refused request; the log-out, the route,
    // the notice and the window are what the shell installed, so with another handler none happen.
    void expiredSessionIsOnlyReported()
    {
        // Static, so the handler can count without capturing anything. It is set to zero
        // separately because the initializer runs once per process.
        static int reports = 0;
        reports = 0;
        // Setting a handler returns the one it replaces. It is shared by the whole process, so the
        // guard on the next line puts it back even when a check below leaves the test early.
        const auto shell = api::ErrorHandlingInterceptor::setSessionExpiredHandler([] { ++reports; });
        const auto restore = qScopeGuard([shell] { api::ErrorHandlingInterceptor::setSessionExpiredHandler(shell); });
        QVERIFY(shell != nullptr);
        auto &routes = routes::RouteService::instance();
        routes.resetTo(QStringLiteral("/emails"));
        QSignalSpy notices(&api::ToviraSnackbar::instance(), &api::ToviraSnackbar::requested);
        m_platform->windowControl.calls.clear();

        m_transport->fallback = answer(401, "{}");
        QVERIFY(!run(m_api->get(QStringLiteral("/x"))).ok());
        QVERIFY(!run(m_api->get(QStringLiteral("/y"))).ok());
        // An ordinary failure must not be reported: two 401 replies and this 404 make 2 reports,
        // not 3.
        m_transport->fallback = answer(404, "{}");
        QVERIFY(!run(m_api->get(QStringLiteral("/z"))).ok());
        QTest::qWait(20);
        QCOMPARE(reports, 2);
        QCOMPARE(routes.currentRoute(), QStringLiteral("/emails"));
        QCOMPARE(notices.size(), 0);
        QVERIFY(m_platform->windowControl.calls.isEmpty());
        // Removing the token is part of the replaced handler's work, so it is still there. That is
        // also why the second request above could be sent at all.
        QCOMPARE(storedToken(), std::optional<QString>(m_token));
    }

    // The session ends and the route changes as on a desktop, but no window call is made, because
    // resizing belongs to desktop platforms.
    void signOutOnOtherPlatformsLeavesTheWindowAlone()
    {
        system::setDesktopPlatformOverride(false);
        makeClient();
        m_platform->windowControl.calls.clear();
        m_transport->fallback = answer(401, "{}");
        QVERIFY(!run(m_api->get(QStringLiteral("/x"))).ok());
        QTest::qWait(20);
        QCOMPARE(routes::RouteService::instance().currentRoute(), QStringLiteral("/login"));
        QVERIFY(m_platform->windowControl.calls.isEmpty());
    }

    // Whatever a backend echoes back, a credential in any usual encoding stays out of the log.
    void credentialsNeverReachTheLog_data()
    {
        // Made before init creates m_token, so the token echoed in these rows may differ from the
        // one the client holds. The test checks for both.
        const QByteArray token = testtokens::validToken().toUtf8();
        const QByteArray other = testtokens::validToken({QStringLiteral("someone@gmail.com")}).toUtf8();
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("secret");
        QTest::addColumn<QString>("kept"); // a part of the body that must survive
        QTest::newRow("echoed cookie") << QByteArray("{\"echo\":\"auth_token=") + token + "\"}" << token << "{\"echo\":\"auth_token=";
        // The replacement works on a copy, because QByteArray::replace changes its object and the
        // token is used again in later rows.
        QTest::newRow("dots percent-encoded")
            << QByteArray("path=/x?t=") + QByteArray(token).replace(".", "%2E") + " failed"
            << QByteArray(token).replace(".", "%2E") << "failed";
        // Base64 encodes three bytes at a time, and "auth_token=" has 11, two more than a multiple
        // of three. The token's bytes are therefore grouped differently here, and its own Base64
        // form does not occur in this text.
        QTest::newRow("whole cookie in Base64") << QByteArray("trace ") + ("auth_token=" + token).toBase64() + " end"
                                                << ("auth_token=" + token).toBase64() << "end";
        QTest::newRow("token in Base64url") << QByteArray("id=") + token.toBase64(QByteArray::Base64UrlEncoding) + "&x=1"
                                            << token.toBase64(QByteArray::Base64UrlEncoding) << "x=1";
        QTest::newRow("someone else's JWT") << QByteArray("{\"token\":\"") + other + "\"}" << other << "token";
        // The header's value ends at the line break, so the Host line after it has to survive.
        QTest::newRow("cookie header line") << QByteArray("GET /x\r\nCookie: sid=abc123; theme=dark\r\nHost: h")
                                            << QByteArray("sid=abc123") << "Host: h";
        QTest::newRow("authorization in JSON") << QByteArray(R"({"authorization":"Bearer s3cr3t-value","ok":1})")
                                               << QByteArray("s3cr3t-value") << "\"ok\":1";
        QTest::newRow("set-cookie") << QByteArray("Set-Cookie: session=zz99top; Path=/") << QByteArray("zz99top")
                                    << "Set-Cookie: ";
    }

    void credentialsNeverReachTheLog()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, secret);
        QFETCH(QString, kept);
        // A 400 in plain text is logged without a sign-out, so the log holds the echoed body and
        // nothing about an expired session.
        m_transport->fallback = answer(400, body, "text/plain");
        QVERIFY(!run(m_api->get(QStringLiteral("/x"))).ok());
        const QString log = requestErrorLines();
        QVERIFY2(log.startsWith(QStringLiteral("Request error: ")), qPrintable(log));
        QVERIFY2(!log.contains(QString::fromLatin1(secret)), qPrintable(log));
        QVERIFY2(!log.contains(m_token), qPrintable(log));
        // Together with the check for the marker below, this rules out passing by dropping the
        // whole body: the secret must be cut out and the rest left.
        QVERIFY2(log.contains(kept), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("<redacted>")), qPrintable(log));
    }

    // Ordinary error bodies are logged as they came.
    void plainBodiesAreLoggedAsTheyCame()
    {
        // Chosen to look a little like credentials: the id is a long hexadecimal string and the
        // path ends in three parts joined by dots, as a JWT is. Redacting either would make the
        // log less useful.
        const QByteArray body = R"({"message":"Email not found","id":"18c2f0a9b7d1e4f3","path":"/email/a.b.c"})";
        m_transport->fallback = answer(404, body);
        QVERIFY(!run(m_api->get(QStringLiteral("/x"))).ok());
        QCOMPARE(requestErrorLines(), QStringLiteral("Request error: ") + QString::fromUtf8(body));
    }

    // A configuration that loads but lacks API_URL is not an error at construction. The client
    // logs the missing name once, keeps an empty URL, and then fails each request before the
    // transport sees it.
    void missingApiUrl()
    {
        // The check below counts lines naming API_URL, so the capture has to start empty before
        // the second client is made.
        m_diagnostics->entries.clear();
        makeClient(QStringLiteral("WEB_SOCKET_URL=http://127.0.0.1:1\n"));
        QCOMPARE(m_diagnostics->entries.filter(QStringLiteral("API_URL")).size(), 1);
        QCOMPARE(m_api->apiUrl(), QString());
        QVERIFY(!run(m_api->get(QStringLiteral("/email/abc"))).ok());
        QVERIFY(!run(m_api->post(QStringLiteral("/email/send"), QJsonObject{})).ok());
        QCOMPARE(m_transport->requests.size(), 0);
        QCOMPARE(m_diagnostics->entries.filter(QStringLiteral("Request error: null")).size(), 2);
    }

    // URL handling resolves dot segments and treats %2E as a dot, so "/email/../admin" would end
    // up at "/admin", another endpoint. "%252E" decodes once to the plain text "%2E", which is no
    // dot segment, and "a..b" is an ordinary name; both are sent.
    void dotSegmentsAreNeverSent_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("sent");
        QTest::newRow("encoded dot-dot") << "/email/%2E%2E/reply" << false;
        QTest::newRow("mixed") << "/email/.%2e" << false;
        QTest::newRow("plain dot") << "/email/pin/." << false;
        QTest::newRow("plain dot-dot") << "/email/../admin" << false;
        QTest::newRow("dots inside a segment") << "/email/a..b" << true;
        QTest::newRow("encoded percent") << "/email/%252E%252E" << true;
    }

    void dotSegmentsAreNeverSent()
    {
        QFETCH(QString, path);
        QFETCH(bool, sent);
        QCOMPARE(run(m_api->get(path)).ok(), sent);
        QCOMPARE(m_transport->requests.size(), sent ? 1 : 0);
        if (!sent)
            QCOMPARE(requestErrorLines(), QStringLiteral("Request error: null"));
    }

    // Unlike a configuration without API_URL, having none loaded at all makes the constructor
    // throw. Clearing it here does not touch the client init already built.
    void configurationMustBeLoaded()
    {
        system::DotEnv::instance().clear();
        QVERIFY_THROWS_EXCEPTION(std::exception, ApiService());
    }

    void joiningBaseAndPath_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("url");
        QTest::newRow("plain") << "http://h:3000"
                               << "/email/send"
                               << "http://h:3000/email/send";
        // Base and path both bring a slash where they meet, and the result has one.
        QTest::newRow("base with slash") << "http://h:3000/"
                                         << "/email/send"
                                         << "http://h:3000/email/send";
        QTest::newRow("base with path") << "http://h/api"
                                        << "/email/x"
                                        << "http://h/api/email/x";
        // Decoding %2F would turn the single segment into "a/../b", which is a different path.
        QTest::newRow("encoded segment stays encoded") << "http://h"
                                                       << "/email/a%2F..%2Fb/reply"
                                                       << "http://h/email/a%2F..%2Fb/reply";
        // Without a base the result is an empty URL, not a relative one made of the path alone.
        QTest::newRow("no base") << ""
                                 << "/email/send"
                                 << "";
    }

    void joiningBaseAndPath()
    {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QString, url);
        // The encoded form is compared because it is what goes over the network; a decoded form
        // could hide a changed escape.
        QCOMPARE(QString::fromLatin1(ApiService::joinUrl(base, path).toEncoded()), url);
    }
};

// Runs on a QCoreApplication, which gives the coroutines and timers an event loop without needing
// a display. Window and keyring come from FakePlatform.
QTEST_GUILESS_MAIN(ApiTest)
#include "tst_api.moc"
