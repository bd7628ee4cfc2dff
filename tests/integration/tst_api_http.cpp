// The HTTP client against a real HTTP server (tests/integration/api_server/server.js, started per
// test program): what actually goes over the wire, cookies the server sets, token rotation, failures
// and the sign-out on an invalid session.

#include "AwaitTask.h"
#include "DiagnosticCapture.h"
#include "FakePlatform.h"
#include "TestTokens.h"
#include "domain/api/ApiService.h"
#include "domain/api/EmailEndpoint.h"
#include "layout/ToviraSnackbar.h"
#include "domain/email/dtos/SendEmailDto.h"
#include "domain/system/DotEnv.h"
#include "domain/system/ServiceRegistry.h"
#include "domain/user/SessionTokenStore.h"
#include "domain/user/UserService.h"
#include "routes/RouteService.h"

#include <QCoroNetworkReply>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

using namespace tovira;
using api::ApiResponse;
using api::ApiService;

namespace {

// One request as the server recorded it. Headers are a list of pairs and not a map, so a header
// sent twice shows up twice.
struct SeenRequest
{
    QString method;
    QString url;
    QList<std::pair<QString, QString>> headers;
    QByteArray body;

    // Returns the values of all headers with this name, whatever its case, and an empty list when
    // there is none. Comparing the result with a one-element list therefore also proves that the
    // header was sent only once.
    QStringList header(const QString &name) const
    {
        QStringList values;
        for (const auto &[n, v] : headers) {
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                values << v;
        }
        return values;
    }
};

} // namespace

// Each test tells the server how to answer with rules(), makes calls through m_api, and then
// checks both ends: what arrived, from seen(), and what the client did with its stored token,
// route and notices. The server process lives for the whole program; init() and cleanup() renew
// the rest around each test.
class ApiHttpTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<DiagnosticCapture> m_diagnostics;
    QProcess m_server;
    int m_port = 0;
    // Talks to the control paths of the server. It is separate from m_api, so these calls carry no
    // session cookie and still work when the client has no token.
    QNetworkAccessManager m_control;
    std::unique_ptr<FakePlatform> m_platform;
    std::unique_ptr<ApiService> m_api;
    QString m_token;

    // Waits in the event loop, for at most 10 seconds. These calls don't appear in seen(), which
    // the tests that expect no request at all rely on.
    QByteArray control(const QByteArray &method, const QString &path, const QByteArray &body = {})
    {
        QNetworkRequest request(
            QUrl(QStringLiteral("http://127.0.0.1:%1/__control/%2").arg(m_port).arg(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        std::unique_ptr<QNetworkReply> reply(m_control.sendCustomRequest(request, method, body));
        QTest::qWaitFor([&reply] { return reply->isFinished(); }, 10000);
        return reply->readAll();
    }

    // Each rule names a path and what to answer there: status, headers, body, a delay, or how many
    // times it applies.
    void rules(const QJsonArray &list)
    {
        control("POST", "rules", QJsonDocument(list).toJson(QJsonDocument::Compact));
    }

    QList<SeenRequest> seen()
    {
        QList<SeenRequest> list;
        const QJsonArray array = QJsonDocument::fromJson(control("GET", "requests")).array();
        for (const QJsonValue &value : array) {
            const QJsonObject object = value.toObject();
            SeenRequest request{object["method"].toString(),
                                object["url"].toString(),
                                {},
                                object["body"].toString().toUtf8()};
            for (const QJsonValue &pair : object["headers"].toArray())
                request.headers.append({pair[0].toString(), pair[1].toString()});
            list << request;
        }
        return list;
    }

    // Empty when the store has no entry, which is different from an entry holding an empty token.
    std::optional<QString> storedToken() const
    {
        const auto it = m_platform->secureStore.entries.find(user::SessionTokenStore::key());
        return it == m_platform->secureStore.entries.end() ? std::nullopt
                                                           : std::optional<QString>(it->second);
    }

    ApiResponse run(QCoro::Task<ApiResponse> task) { return awaitTask(std::move(task)); }

    // The registry owns the service; the pointer is only borrowed. Signing in finishes later than
    // construction, so it is waited for, and nullptr means that it didn't happen within 5 seconds.
    user::UserService *signedInUser()
    {
        auto *users = system::ServiceRegistry::instance().put(
            std::make_unique<user::UserService>(std::make_unique<auth::JwtService>()));
        if (!QTest::qWaitFor([users] { return users->isSignedIn(); }, 5000))
            return nullptr;
        return users;
    }

private slots:
    void initTestCase()
    {
        m_diagnostics = std::make_unique<DiagnosticCapture>();
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        QVERIFY2(!node.isEmpty(), "node is not installed (scripts/bootstrap installs it)");
        const QString root = qEnvironmentVariable("TOVIRA_SOURCE_ROOT");
        QVERIFY2(!root.isEmpty(), "TOVIRA_SOURCE_ROOT is not set");
        // Errors of the server go straight to the test's own output, which leaves its standard
        // output free for the port number read below.
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(node, {root + QStringLiteral("/tests/integration/api_server/server.js")});
        QVERIFY(m_server.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(m_server.canReadLine(), 10000);
        // The server's first line is its port. Text that is no number gives 0, which the next
        // check refuses.
        m_port = m_server.readLine().trimmed().toInt();
        QVERIFY(m_port > 0);
    }

    void cleanupTestCase()
    {
        m_server.closeWriteChannel(); // the server exits when its input ends
        if (!m_server.waitForFinished(5000))
            m_server.kill();
    }

    // The order matters: old state goes first, then the fake platform with its token and the
    // server address are put in place, and only then is the service created that works with them.
    void init()
    {
        resetApplicationState();
        user::SessionTokenStore::resetUnavailableNotice();
        // The capture is made once for all tests, so entries of an earlier test would otherwise be
        // counted in this one.
        m_diagnostics->entries.clear();
        control("POST", "reset");
        m_platform = std::make_unique<FakePlatform>();
        m_token = testtokens::validToken();
        m_platform->secureStore.entries[user::SessionTokenStore::key()] = m_token;
        QVERIFY(system::DotEnv::instance().load(QStringLiteral("API_URL=http://127.0.0.1:%1\n").arg(m_port)));
        m_api = std::make_unique<ApiService>();
    }

    void cleanup()
    {
        // Runs the event loop while the service and the platform still exist, so late work ends
        // with its objects alive. The platform is destroyed last for the same reason.
        QTest::qWait(20); // log-outs started without waiting
        m_api.reset();
        resetApplicationState();
        m_platform.reset();
    }

    // The call fails on the client's side: the server sees nothing, and the user gets no notice
    // either.
    void withoutTokenNothingReachesTheServer()
    {
        m_platform->secureStore.entries.clear();
        QSignalSpy notices(&api::ToviraSnackbar::instance(), &api::ToviraSnackbar::requested);
        QVERIFY(!run(m_api->get(api::EmailEndpoint::getEmail("abc").path())).ok());
        QVERIFY(seen().isEmpty());
        QCOMPARE(notices.size(), 0);
    }

    void onlyTheTokenCookieEvenAfterTheServerSetOthers()
    {
        // The third cookie has the same name as the session's, so the test also shows that the
        // stored token wins over a value set by the server.
        rules(QJsonArray{QJsonObject{
            {"path", "/email/first"},
            {"headers", QJsonArray{QJsonArray{"Set-Cookie", "theme=dark; Path=/"},
                                   QJsonArray{"Set-Cookie", "tracker=1; Path=/email"},
                                   QJsonArray{"Set-Cookie", "auth_token=from-cookie; Path=/"}}}}});
        QVERIFY(run(m_api->get(QStringLiteral("/email/first"))).ok());
        // All three cookies match /email/x and are in the jar. Without this check the test would
        // also pass if the jar had simply rejected them.
        QCOMPARE(m_api->cookieJar()
                     ->cookiesForUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/email/x").arg(m_port)))
                     .size(),
                 3);
        QVERIFY(run(m_api->get(QStringLiteral("/email/second"))).ok());
        QVERIFY(run(m_api->put(QStringLiteral("/email/pin/second"))).ok());
        const QList<SeenRequest> requests = seen();
        QCOMPARE(requests.size(), 3);
        for (const SeenRequest &request : requests)
            QCOMPARE(request.header("Cookie"), QStringList{QStringLiteral("auth_token=") + m_token});
    }

    void tokenRotationThroughTheResponseHeader()
    {
        const QString first = testtokens::validToken({"rotated@gmail.com"});
        // The header comes twice, and the first value is the one to keep. With "times" at 1 the
        // second call brings no new token, so its cookie shows what was stored.
        rules(QJsonArray{QJsonObject{{"path", "/email/abc"},
                                     {"times", 1},
                                     {"headers", QJsonArray{QJsonArray{"auth_token", first},
                                                            QJsonArray{"auth_token", "second.value.x"}}}}});
        std::optional<QString> atCompletion;
        // The callback reads the store at the moment the answer arrives. Awaiting the call with
        // run() and looking afterwards would not show whether the token was saved before the
        // caller went on.
        QCoro::connect(m_api->get(QStringLiteral("/email/abc")), this, [&](const ApiResponse &response) {
            QVERIFY(response.ok());
            atCompletion = storedToken();
        });
        QTRY_VERIFY(atCompletion.has_value());
        QCOMPARE(*atCompletion, first);
        QVERIFY(run(m_api->get(QStringLiteral("/email/abc"))).ok());
        QCOMPARE(seen().last().header("cookie"), QStringList{QStringLiteral("auth_token=") + first});
    }

    // A missing email is an ordinary failure: one log entry with the body as compact JSON, no
    // notice, and the session stays.
    void notFoundIsLoggedAndAbsent()
    {
        rules(QJsonArray{QJsonObject{{"path", "/email/missing"},
                                     {"status", 404},
                                     {"body", QJsonObject{{"message", "Email not found"}}}}});
        QSignalSpy notices(&api::ToviraSnackbar::instance(), &api::ToviraSnackbar::requested);
        QVERIFY(!run(m_api->get(api::EmailEndpoint::getEmail("missing").path())).ok());
        QCOMPARE(m_diagnostics->entries.filter("Request error: ").size(), 1);
        QVERIFY(m_diagnostics->entries
                    .filter("Request error: ")
                    .constFirst()
                    .contains(R"(Request error: {"message":"Email not found"})"));
        QCOMPARE(notices.size(), 0);
        QCOMPARE(storedToken(), std::optional<QString>(m_token));
    }

    // A 401 needs no special message, while a 403 ends the session only with this one;
    // forbiddenForOtherReasonsDoesNotSignOut() has the opposite case.
    void invalidSessionSignsOut_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("401") << 401 << "Unauthorized";
        QTest::newRow("403 Invalid Credentials") << 403 << "Invalid Credentials";
    }

    void invalidSessionSignsOut()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        user::UserService *users = signedInUser();
        QVERIFY(users);
        auto &routes = routes::RouteService::instance();
        // Two routes are stacked, so a depth of 1 at the end proves that the whole stack was
        // replaced and not just its top.
        routes.resetTo(QStringLiteral("/emails"));
        routes.pushNamed(QStringLiteral("/emails/abc"));
        rules(QJsonArray{QJsonObject{
            {"path", "/email/abc"}, {"status", status}, {"body", QJsonObject{{"message", message}}}}});
        QSignalSpy notices(&api::ToviraSnackbar::instance(), &api::ToviraSnackbar::requested);

        QVERIFY(!run(m_api->get(api::EmailEndpoint::getEmail("abc").path())).ok());
        // The sign-out may still be running when the failed call returns, so it is waited for; the
        // checks below depend on it.
        QTRY_VERIFY(!users->isSignedIn());
        QVERIFY(!storedToken());
        QCOMPARE(routes.currentRoute(), QStringLiteral("/login"));
        QCOMPARE(routes.depth(), 1);
        QCOMPARE(notices.size(), 1);
        // The second argument of the signal is the text of the notice.
        QCOMPARE(notices[0][1].toString(), QStringLiteral("Your session has expired. Please log in again."));
        QTRY_COMPARE(m_platform->windowControl.size, QSize(400, 600));
        QVERIFY(m_platform->windowControl.resizable);
        // Signed out: the next call is refused before it leaves.
        const qsizetype before = seen().size();
        QVERIFY(!run(m_api->get(api::EmailEndpoint::getEmail("abc").path())).ok());
        QCOMPARE(seen().size(), before);
    }

    void forbiddenForOtherReasonsDoesNotSignOut()
    {
        rules(QJsonArray{QJsonObject{
            {"path", "/email/abc"}, {"status", 403}, {"body", QJsonObject{{"message", "Not yours"}}}}});
        QVERIFY(!run(m_api->get(QStringLiteral("/email/abc"))).ok());
        QCOMPARE(storedToken(), std::optional<QString>(m_token));
    }

    void unauthorizedOnTheLoginRouteKeepsTheRoute()
    {
        auto &routes = routes::RouteService::instance();
        // Done before the spy is created, so this navigation is not counted.
        routes.resetTo(QStringLiteral("/login"));
        QSignalSpy navigations(&routes, &routes::RouteService::navigated);
        QSignalSpy notices(&api::ToviraSnackbar::instance(), &api::ToviraSnackbar::requested);
        rules(QJsonArray{QJsonObject{{"path", "/email/abc"},
                                     {"status", 401},
                                     {"body", QJsonObject{{"message", "Invalid Credentials"}}}}});
        QVERIFY(!run(m_api->get(QStringLiteral("/email/abc"))).ok());
        QCOMPARE(navigations.size(), 0);
        QCOMPARE(routes.currentRoute(), QStringLiteral("/login"));
        // The user is still told, even though there is nowhere to navigate to.
        QCOMPARE(notices.size(), 1);
    }

    void overlappingUnauthorizedAnswersNavigateOnce()
    {
        auto &routes = routes::RouteService::instance();
        routes.resetTo(QStringLiteral("/emails"));
        QSignalSpy navigations(&routes, &routes::RouteService::navigated);
        QSignalSpy notices(&api::ToviraSnackbar::instance(), &api::ToviraSnackbar::requested);
        // The answers come after 200, 250 and 300 ms, long enough for all three requests to leave
        // before the first 401 returns. That one moves to the login route; the other two find it
        // already showing and only add their notices, hence one navigation and three notices.
        QJsonArray slow;
        for (int i = 0; i < 3; ++i)
            slow.append(QJsonObject{
                {"path", QStringLiteral("/email/m%1").arg(i)}, {"status", 401}, {"delayMs", 200 + 50 * i}});
        rules(slow);
        int completed = 0;
        for (int i = 0; i < 3; ++i)
            QCoro::connect(m_api->get(QStringLiteral("/email/m%1").arg(i)), this,
                           [&](const ApiResponse &response) {
                               // A failed check leaves only this lambda, so the counter stays
                               // behind and the wait for 3 below fails as well.
                               QVERIFY(!response.ok());
                               ++completed;
                           });
        QTRY_COMPARE(completed, 3);
        QCOMPARE(seen().size(), 3); // all three were in flight together
        QCOMPARE(navigations.size(), 1);
        QCOMPARE(notices.size(), 3);
    }

    void bodiesAndMethodsOnTheWire()
    {
        const email::SendEmailDto dto = awaitTask(email::SendEmailDto::jsonWithAttachments(
            {{"to", "ann@example.com"},
             {"message", "Hi é"},
             {"email_provider", "GMAIL"},
             {"send_from", "me@gmail.com"}},
            {email::PickedFile::fromBytes(QStringLiteral("a.txt"), "hello", QStringLiteral("text/plain"))}));
        // Each call is awaited before the next, so the positions in seen() match the order of the
        // calls here.
        QVERIFY(run(m_api->post(api::EmailEndpoint::replyEmail("abc").path(), dto.toJson())).ok());
        QVERIFY(
            run(m_api->put(api::EmailEndpoint::removeEmailTag("abc").path(), QJsonObject{{"tag", "UNREAD"}}))
                .ok());
        QVERIFY(run(m_api->put(api::EmailEndpoint::trashEmail("abc").path())).ok());
        QVERIFY(run(m_api->deleteRequest(api::EmailEndpoint::deleteEmail("abc").path())).ok());
        const QList<SeenRequest> requests = seen();
        QCOMPARE(requests.size(), 4);
        QCOMPARE(requests[0].method, QStringLiteral("POST"));
        QCOMPARE(requests[0].url, QStringLiteral("/email/abc/reply"));
        QCOMPARE(requests[0].header("Content-Type"), QStringList{"application/json"});
        // Compared byte for byte, so the non-ASCII text and the attachment must reach the server
        // exactly as the DTO serialises them.
        QCOMPARE(requests[0].body, dto.toJson().toJson());
        QCOMPARE(requests[1].method, QStringLiteral("PUT"));
        QCOMPARE(requests[1].body, QByteArray(R"({"tag":"UNREAD"})"));
        QCOMPARE(requests[2].method, QStringLiteral("PUT"));
        QCOMPARE(requests[2].url, QStringLiteral("/email/trash/abc"));
        // A PUT without a body must not announce a content type either.
        QVERIFY(requests[2].body.isEmpty());
        QVERIFY(requests[2].header("Content-Type").isEmpty());
        QCOMPARE(requests[3].method, QStringLiteral("DELETE"));
        QCOMPARE(requests[3].url, QStringLiteral("/email/delete/abc"));
    }

    // An empty url means that the request must be refused and never sent.
    void identifiersNeverChangeThePath_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("url");
        QTest::newRow("plain") << "18c2f0a9"
                               << "/email/18c2f0a9/reply";
        // Each slash becomes %2F, so the dots stay inside a single path segment and can't climb
        // out of /email.
        QTest::newRow("slashes and dots") << "../../admin"
                                          << "/email/..%2F..%2Fadmin/reply";
        // Here there is nothing to escape: "/email/../reply" would be resolved to "/reply", so
        // refusing is the only way to keep the path.
        QTest::newRow("dot-dot is never sent") << ".."
                                               << "";
        // Left as they are, "?" would start a query and "#" would cut off the rest, including
        // "/reply".
        QTest::newRow("query") << "a?b=1#c"
                               << "/email/a%3Fb%3D1%23c/reply";
        // Escaped as UTF-8: é is the two bytes C3 A9.
        QTest::newRow("non-ASCII") << "é"
                                   << "/email/%C3%A9/reply";
    }

    void identifiersNeverChangeThePath()
    {
        QFETCH(QString, id);
        QFETCH(QString, url);
        // One comparison for both outcomes: success where a url is given, failure where it is
        // empty.
        QCOMPARE(run(m_api->post(api::EmailEndpoint::replyEmail(id).path(), QJsonObject{})).ok(),
                 !url.isEmpty());
        const QList<SeenRequest> requests = seen();
        QCOMPARE(requests.size(), url.isEmpty() ? 0 : 1);
        if (!url.isEmpty())
            QCOMPARE(requests.constFirst().url, url);
    }

    void noRedirectCarriesTheCookieElsewhere()
    {
        // "localhost" is another origin than "127.0.0.1", though it is the same test server.
        rules(QJsonArray{QJsonObject{
            {"path", "/email/abc"},
            {"status", 302},
            {"contentType", ""},
            {"headers",
             QJsonArray{QJsonArray{"Location", QStringLiteral("http://localhost:%1/stolen").arg(m_port)}}}}});
        QVERIFY(!run(m_api->get(QStringLiteral("/email/abc"))).ok());
        const QList<SeenRequest> requests = seen();
        // A followed redirect would show up as a second request, for /stolen.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].url, QStringLiteral("/email/abc"));
    }

    void noServerListening()
    {
        // Listening without naming a port lets the system pick a free one, which is then released,
        // so connecting to it is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close(); // nothing listens there now
        system::DotEnv::instance().clear();
        QVERIFY(system::DotEnv::instance().load(QStringLiteral("API_URL=http://127.0.0.1:%1\n").arg(port)));
        // The service from init() was made with the old address, so a new one is built once the
        // settings have changed.
        m_api = std::make_unique<ApiService>();
        QVERIFY(!run(m_api->get(QStringLiteral("/email/abc"))).ok());
        // No answer came, so there is no body to log and "null" stands in its place.
        QCOMPARE(m_diagnostics->entries.filter("Request error: null").size(), 1);
    }
};

// Runs without a GUI application, so no display is needed; window changes go to the fake platform.
QTEST_GUILESS_MAIN(ApiHttpTest)
#include "tst_api_http.moc"
