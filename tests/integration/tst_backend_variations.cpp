// The client against the shapes and failures a real backend may produce, each switched on in the dev
// backend: bodies in every Base64 form, dates in every ISO 8601 form, shape noise, large HTML bodies,
// imports of ten thousand messages, error answers that are not JSON, dropped connections, "Invalid
// Credentials" under other statuses, token rotation that revokes, odd token payloads, an API prefix,
// the one-cookie and no-credentials rules, the address rule, live channels that freeze or are refused
// at the upgrade, and sent mail echoed back as new mail.

#include "AwaitTask.h"
#include "DevBackend.h"
#include "FakePlatform.h"
#include "InMemoryEmailStore.h"
#include "domain/api/ApiService.h"
#include "domain/api/ErrorHandlingInterceptor.h"
#include "layout/ToviraSnackbar.h"
#include "domain/auth/JwtService.h"
#include "domain/email/EmailService.h"
#include "domain/system/DotEnv.h"
#include "domain/system/ServiceRegistry.h"
#include "domain/user/SessionTokenStore.h"
#include "domain/user/UserService.h"
#include "pages/email/MailPageConnections.h"
#include "utils/TimeFormatter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tovira;
using email::EmailPtr;

namespace {

QHash<QString, QJsonObject> byId(const QJsonArray &emails)
{
    QHash<QString, QJsonObject> out;
    for (const QJsonValue &value : emails)
        out.insert(value.toObject().value("_id").toString(), value.toObject());
    return out;
}

QString standardBody(const QJsonObject &email, const char *key)
{
    return QString::fromUtf8(QByteArray::fromBase64(email.value(QLatin1String(key)).toString().toLatin1()));
}

} // namespace

class BackendVariationsTest : public QObject
{
    Q_OBJECT

    DevBackend m_backend;
    DevBackend *m_active = &m_backend; // the backend the services and helpers talk to
    std::unique_ptr<FakePlatform> m_platform;
    std::unique_ptr<InMemoryEmailStore> m_store;
    email::EmailService *m_service = nullptr;
    user::UserService *m_users = nullptr;
    QStringList m_notices;

    QJsonValue control(const QByteArray &method, const QString &path, const QJsonObject &body = {})
    {
        return m_active->control(method, path, body);
    }

    QString storedToken() const
    {
        const auto &entries = m_platform->secureStore.entries;
        const auto found = entries.find(user::SessionTokenStore::key());
        return found == entries.end() ? QString() : found->second;
    }

    bool connectedClients(const char *nsp, int expected)
    {
        return QTest::qWaitFor([&] {
            return control("GET", "status").toObject().value("connections").toObject().value(nsp).toInt(-1) == expected;
        }, 10000);
    }

    // The services as the mail page finds them, against `apiBase`.
    void startServices(const QString &apiBase)
    {
        resetApplicationState();
        m_platform = std::make_unique<FakePlatform>();
        m_platform->secureStore.entries[user::SessionTokenStore::key()] =
            control("POST", "token").toObject().value("token").toString();
        QVERIFY(system::DotEnv::instance().load(
            QStringLiteral("API_URL=%1\nWEB_SOCKET_URL=%2\nWEB_SOCKET_EMAIL_URL=%2/email\n").arg(apiBase, m_active->base())));
        m_store = std::make_unique<InMemoryEmailStore>();
        auto &registry = system::ServiceRegistry::instance();
        m_service = registry.put(std::make_unique<email::EmailService>(m_store.get(), std::make_unique<api::ApiService>()));
        m_users = registry.put(std::make_unique<user::UserService>(std::make_unique<auth::JwtService>()));
        QTest::qWait(20);
        m_notices.clear();
        connect(&api::ToviraSnackbar::instance(), &api::ToviraSnackbar::requested, this,
                [this](int, const QString &text) { m_notices << text; });
    }

    void stopServices()
    {
        QTest::qWait(20);
        disconnect(&api::ToviraSnackbar::instance(), nullptr, this, nullptr);
        resetApplicationState();
        m_store.reset();
        m_platform.reset();
    }

    // The mailbox as it comes now, handed to the service as an import would.
    QJsonArray importMailbox()
    {
        const QJsonArray emails = control("GET", "emails").toArray();
        awaitTask(m_service->saveEmails(emails));
        return emails;
    }

    email::SendEmailDto sendBody(const QString &to, const QString &cc)
    {
        email::SendEmailDto body;
        body.to = to;
        body.cc = cc;
        body.subject = QStringLiteral("Variations");
        body.message = QStringLiteral("Hello");
        body.emailProvider = QStringLiteral("GMAIL");
        body.sendFrom = control("GET", "status").toObject().value("user").toObject().value("google_information")
                            .toArray().first().toObject().value("email").toString();
        return body;
    }

private slots:
    void initTestCase()
    {
        const QString failure = m_backend.start({"--messages", "30"});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void cleanupTestCase() { m_backend.stop(); }

    void init()
    {
        m_active = &m_backend;
        control("POST", "reset");
        startServices(m_backend.base());
    }

    void cleanup() { stopServices(); }

    // Every body form the backend may pass through decodes to the text of the standard form.
    void bodiesInEveryBase64Form()
    {
        control("POST", "vary", {{"encodings", 1}});
        importMailbox();
        QCOMPARE(m_service->emails()->count(), 30);
        QVERIFY(m_notices.isEmpty());
        control("POST", "vary", {{"encodings", 0}});
        const auto standard = byId(control("GET", "emails").toArray());
        for (const EmailPtr &email : m_service->emails()->emails()) {
            QCOMPARE(email->textData(), standardBody(standard.value(email->id), "text_data"));
            QCOMPARE(email->textHtml(), standardBody(standard.value(email->id), "text_html"));
        }
    }

    // Every date form names the instant of its standard form, or lies in the future.
    void datesInEveryIsoForm()
    {
        control("POST", "vary", {{"dates", 1}});
        const auto varied = byId(control("GET", "emails").toArray());
        control("POST", "vary", {{"dates", 0}});
        const auto standard = byId(control("GET", "emails").toArray());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        int other = 0;
        for (auto it = varied.cbegin(); it != varied.cend(); ++it) {
            const QString text = it->value("received_date").toString();
            const QDateTime parsed = utils::parseReceivedDate(text);
            const QDateTime expected = utils::parseReceivedDate(standard.value(it.key()).value("received_date").toString());
            QVERIFY2(parsed.isValid(), qPrintable(text));
            if (text == standard.value(it.key()).value("received_date").toString())
                continue;
            ++other;
            if (parsed.timeSpec() == Qt::LocalTime) // no zone marker: the clock time is the standard form's UTC time
                QCOMPARE(QDateTime(parsed.date(), parsed.time(), Qt::UTC), expected.toUTC());
            else // forms without milliseconds drop them; microseconds round to the nearest millisecond
                QVERIFY2(qAbs(parsed.msecsTo(expected)) < 1000 || parsed > now,
                         qPrintable(text + QStringLiteral(" read as ") + parsed.toUTC().toString(Qt::ISODateWithMs)));
        }
        QVERIFY(other > 15);
    }

    // Nulls, missing and extra keys, odd tags, dangling and deep replies: the whole mailbox decodes, and
    // new mail with long provider ids can be opened and marked read by that id.
    void shapeNoise()
    {
        control("POST", "vary", {{"noise", true}});
        const QJsonArray emails = importMailbox();
        QCOMPARE(m_service->emails()->count(), emails.size());
        QVERIFY(m_notices.isEmpty());

        auto page = std::make_unique<pages::MailPageConnections>();
        page->componentComplete();
        QVERIFY(connectedClients("/email", 1));
        const QJsonArray ids = control("POST", "new-mail", {{"count", 12}}).toObject().value("ids").toArray();
        QTRY_COMPARE(m_service->emails()->count(), emails.size() + 12);
        QString longId;
        for (const QJsonValue &id : ids) {
            if (id.toString().size() > 100)
                longId = id.toString();
        }
        QVERIFY(!longId.isEmpty());
        awaitTask(m_service->getEmail(longId));
        QCOMPARE(m_service->selectedEmailId(), longId);
        // The id goes into paths as it is: the backend finds the message by it.
        const EmailPtr fetched = awaitTask(m_service->getEmailFromApi(longId));
        QVERIFY(fetched);
        QCOMPARE(fetched->id, longId);
        QVERIFY(m_notices.isEmpty());
    }

    void htmlBodiesOfOneMegabyte()
    {
        control("POST", "vary", {{"htmlBytes", 1024 * 1024}, {"htmlShare", 0.3}});
        importMailbox();
        int large = 0;
        for (const EmailPtr &email : m_service->emails()->emails())
            large += email->textHtml().toUtf8().size() >= 1024 * 1024 ? 1 : 0;
        QVERIFY(large > 0);
        QCOMPARE(m_service->emails()->count(), 30);
    }

    // Ten thousand messages in one "imported-emails" event, then more spread over several events.
    void largeImports()
    {
        auto page = std::make_unique<pages::MailPageConnections>();
        page->componentComplete();
        QVERIFY(connectedClients("/", 1));
        m_service->setIsLoading(true);
        // Each import goes through the consent callback's checks with the session the app holds.
        const auto consent = [this] {
            return QString::fromUtf8(QJsonDocument(QJsonObject{{"action", "email"}, {"jwt", storedToken()}}).toJson(QJsonDocument::Compact));
        };
        control("POST", "import", {{"count", 10000}, {"state", consent()}});
        QTRY_COMPARE_WITH_TIMEOUT(m_service->emails()->count(), 10000, 60000);
        QTRY_VERIFY(!m_service->isLoading());
        control("POST", "import", {{"count", 2500}, {"chunk", 1000}, {"intervalMs", 100}, {"state", consent()}});
        QTRY_COMPARE_WITH_TIMEOUT(m_service->emails()->count(), 12500, 60000);
        QVERIFY(m_notices.isEmpty());
    }

    // Failures that are not a JSON error reach the caller as an absent answer, and never sign out.
    void failuresThatAreNotJson_data()
    {
        QTest::addColumn<QJsonObject>("rule");
        QTest::newRow("HTML error page") << QJsonObject{{"status", 502}, {"rawBody", "<html><body>Bad gateway</body></html>"},
                                                        {"contentType", "text/html"}};
        QTest::newRow("malformed JSON") << QJsonObject{{"status", 200}, {"rawBody", R"({"_id": "x", "subject": )"},
                                                       {"contentType", "application/json"}};
        QTest::newRow("text error") << QJsonObject{{"status", 500}, {"rawBody", "upstream timed out"}};
        QTest::newRow("dropped connection") << QJsonObject{{"drop", true}};
    }

    void failuresThatAreNotJson()
    {
        QFETCH(QJsonObject, rule);
        const QString id = control("GET", "emails?limit=1").toArray().first().toObject().value("_id").toString();
        rule.insert("path", "/email/" + id);
        control("POST", "fault", rule);
        const QString token = storedToken();
        awaitTask(m_service->getEmail(id));
        QCOMPARE(m_notices, QStringList{QStringLiteral("Email not found.")});
        QCOMPARE(storedToken(), token);
    }

    // "Invalid Credentials" means a dead session whatever the status that carries it.
    void invalidCredentialsUnderOtherStatuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("403") << 403;
        QTest::newRow("500") << 500;
    }

    void invalidCredentialsUnderOtherStatuses()
    {
        QFETCH(int, status);
        const QString id = control("GET", "emails?limit=1").toArray().first().toObject().value("_id").toString();
        control("POST", "fault", {{"path", "/email/" + id}, {"status", status}, {"body", QJsonObject{{"message", "Invalid Credentials"}}}});
        awaitTask(m_service->getEmail(id));
        QTRY_VERIFY(storedToken().isEmpty());
        QVERIFY(m_notices.contains(api::ErrorHandlingInterceptor::sessionExpiredNotice()));
    }

    // Each answer brings a new token and revokes the one the request carried: requests made one after
    // the other keep working because the client stores each new token before the next request.
    void rotationThatRevokes()
    {
        const QJsonArray emails = importMailbox();
        control("POST", "rotate", {{"on", true}, {"revoke", true}});
        const QString first = storedToken();
        const QString a = emails.at(0).toObject().value("_id").toString();
        const QString b = emails.at(1).toObject().value("_id").toString();
        awaitTask(m_service->pinEmail(a));
        awaitTask(m_service->unpinEmail(a));
        awaitTask(m_service->pinEmail(b));
        QVERIFY(storedToken() != first);
        QStringList statuses;
        for (const QJsonValue &r : control("GET", "requests?path=/email/").toArray()) {
            if (r.toObject().value("method").toString() == QLatin1String("PUT"))
                statuses << QString::number(r.toObject().value("status").toInt());
        }
        QCOMPARE(statuses, (QStringList{"200", "200", "200"}));
        QVERIFY(m_notices.isEmpty());
    }

    // Token payloads the backend may issue: the session decodes, and the sending account follows.
    void tokenPayloads_data()
    {
        QTest::addColumn<QJsonObject>("change");
        QTest::addColumn<int>("accounts");
        QTest::newRow("google_emails null") << QJsonObject{{"patch", QJsonObject{{"google_emails", QJsonValue::Null}}}} << 3;
        QTest::newRow("google_emails absent") << QJsonObject{{"without", QJsonArray{"google_emails"}}} << 3;
        QTest::newRow("no linked accounts")
            << QJsonObject{{"patch", QJsonObject{{"google_information", QJsonArray{}}, {"google_emails", QJsonArray{}}}}} << 0;
        QTest::newRow("names in other scripts")
            << QJsonObject{{"patch", QJsonObject{{"first_name", "Zoë 小林"}, {"last_name", "Łukasiewicz-Ōta 👩‍💻"}}}} << 3;
    }

    void tokenPayloads()
    {
        QFETCH(QJsonObject, change);
        QFETCH(int, accounts);
        control("POST", "user", change);
        const QString token = control("POST", "token").toObject().value("token").toString();
        QVERIFY(awaitTask(m_users->updateUser(token)));
        QVERIFY(m_users->isSignedIn());
        QCOMPARE(m_users->currentUser()->googleInformation.size(), accounts);
    }

    // The mail API under a prefix; each request carries exactly one cookie, the session's.
    void apiPrefixAndOneCookie()
    {
        DevBackend prefixed;
        const QString failure = prefixed.start({"--messages", "5", "--api-prefix", "/api/v2"});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        stopServices();
        m_active = &prefixed;
        startServices(prefixed.apiBase());
        const QString id = control("GET", "emails?limit=1").toArray().first().toObject().value("_id").toString();
        awaitTask(m_service->getEmail(id));
        awaitTask(m_service->pinEmail(id));
        const QJsonArray log = control("GET", "requests").toArray();
        m_active = &m_backend;
        QVERIFY(log.size() >= 2);
        for (const QJsonValue &value : log) {
            const QJsonObject entry = value.toObject();
            QVERIFY2(entry.value("url").toString().startsWith("/api/v2/email/"), qPrintable(entry.value("url").toString()));
            QCOMPARE(entry.value("status").toInt(), 200);
            QCOMPARE(entry.value("headers").toObject().value("cookie").toString(), QStringLiteral("auth_token=***"));
        }
    }

    // The live channel is WebSocket only and carries no credentials: no cookie, no auth, no token.
    void liveConnectionsCarryNoCredentials()
    {
        auto page = std::make_unique<pages::MailPageConnections>();
        page->componentComplete();
        QVERIFY(connectedClients("/email", 1));
        QVERIFY(connectedClients("/", 1));
        const QJsonArray connections = control("GET", "connections").toArray();
        QCOMPARE(connections.size(), 2);
        for (const QJsonValue &value : connections) {
            const QJsonObject entry = value.toObject();
            QCOMPARE(entry.value("transport").toString(), QStringLiteral("websocket"));
            QVERIFY(!entry.value("headers").toObject().contains("cookie"));
            QVERIFY(!entry.value("headers").toObject().contains("authorization"));
            QCOMPARE(entry.value("auth").toObject(), QJsonObject{});
            QStringList keys = entry.value("query").toObject().keys();
            keys.removeAll("EIO");
            keys.removeAll("transport");
            QVERIFY2(keys.isEmpty(), qPrintable(keys.join(',')));
        }
    }

    // To and Cc as the compose form allows them: quoted local parts and IPv6 literals are sent.
    void addressesTheClientAllows()
    {
        awaitTask(m_service->sendEmail(sendBody(QStringLiteral("\"john doe\"@example.org"),
                                                QStringLiteral("ann@[IPv6:2001:db8::1], Łukasz@Ōta.example"))));
        const QJsonArray sent = m_backend.requests(QStringLiteral("/email/send"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().toObject().value("status").toInt(), 201);
        QVERIFY(!m_notices.contains(email::EmailService::sendFailedText()));
    }

    // A refusal at the WebSocket upgrade: the page keeps trying and connects once it is lifted.
    void refusalAtTheUpgrade()
    {
        control("POST", "refuse-upgrade", {{"on", true}});
        auto page = std::make_unique<pages::MailPageConnections>();
        page->componentComplete();
        QTest::qWait(500);
        QCOMPARE(control("GET", "connections").toArray().size(), 0);
        control("POST", "refuse-upgrade", {{"on", false}});
        QVERIFY(connectedClients("/email", 1));
        QVERIFY(connectedClients("/", 1));
        control("POST", "new-mail", {{"count", 1}});
        QTRY_COMPARE(m_service->emails()->count(), 1);
    }

    // A channel whose server stops pinging is given up and opened again; new mail comes through.
    void frozenChannelIsReopened()
    {
        // Short pings, so that a silent server is noticed within a second.
        DevBackend quick;
        const QString failure = quick.start({"--messages", "5", "--ping-interval", "300", "--ping-timeout", "300"});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        stopServices();
        m_active = &quick;
        startServices(quick.apiBase());
        auto page = std::make_unique<pages::MailPageConnections>();
        page->componentComplete();
        QVERIFY(connectedClients("/email", 1));
        const int before = control("GET", "connections").toArray().size();
        QVERIFY(control("POST", "freeze", {{"on", true}}).toObject().value("frozen").toInt() >= 1);
        control("POST", "freeze", {{"on", false}}); // connections made from now on ping again
        QTRY_VERIFY_WITH_TIMEOUT(control("GET", "connections").toArray().size() > before, 15000);
        QVERIFY(connectedClients("/email", 1));
        control("POST", "new-mail", {{"count", 1}});
        QTRY_COMPARE(m_service->emails()->count(), 1);
        page.reset();
        m_active = &m_backend;
    }

    // Sent mail that the provider reports back as new mail is listed once.
    void sentMailEchoedAsNewMail()
    {
        control("POST", "echo-sent", {{"on", true}});
        auto page = std::make_unique<pages::MailPageConnections>();
        page->componentComplete();
        QVERIFY(connectedClients("/email", 1));
        awaitTask(m_service->sendEmail(sendBody(QStringLiteral("ann@example.org"), QString())));
        QCOMPARE(m_backend.requests(QStringLiteral("/email/send")).first().toObject().value("status").toInt(), 201);
        // Sent mail joins the end of the backend's mailbox.
        const QString id = control("GET", "emails?folder=SENT").toArray().last().toObject().value("_id").toString();
        QVERIFY(!id.isEmpty());
        QTRY_VERIFY(m_store->stored(id) != nullptr);
        QTest::qWait(200);
        int listed = 0;
        for (const EmailPtr &email : m_service->emails()->emails())
            listed += email->id == id ? 1 : 0;
        QCOMPARE(listed, 1);
    }
};

QTEST_MAIN(BackendVariationsTest)
#include "tst_backend_variations.moc"
