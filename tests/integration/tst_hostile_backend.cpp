// The mail service against a dev backend that misbehaves (answers late or never, answers oddly,
// answers too much, hands out tokens that are not tokens) and a box file that another opener holds:
// incoming mail keeps flowing, nothing stored is lost, and every request ends.

#include "AwaitTask.h"
#include "DevBackend.h"
#include "FakePlatform.h"
#include "domain/api/ApiService.h"
#include "layout/ToviraSnackbar.h"
#include "domain/email/EmailService.h"
#include "domain/system/DotEnv.h"
#include "store/HiveService.h"
#include "domain/user/SessionTokenStore.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace tovira;
using email::EmailPtr;
using email::EmailService;

namespace {

QJsonObject message(const QString &id, const QStringList &tags = {QStringLiteral("INBOX")})
{
    return {
        {QStringLiteral("_id"), id},
        {QStringLiteral("email_preview"), QStringLiteral("Preview of ") + id},
        {QStringLiteral("subject"), QStringLiteral("Subject ") + id},
        {QStringLiteral("received_from"), QStringLiteral("ana@example.org")},
        {QStringLiteral("received_date"), QStringLiteral("2024-05-01T10:00:00.000Z")},
        {QStringLiteral("tags"), QJsonArray::fromStringList(tags)},
    };
}

QJsonObject answering(const QString &id, const QString &repliedId)
{
    QJsonObject json = message(id);
    json.insert(QStringLiteral("reply"), repliedId);
    return json;
}

} // namespace

class HostileBackendTest : public QObject
{
    Q_OBJECT

    DevBackend m_backend;
    std::unique_ptr<FakePlatform> m_platform;
    std::unique_ptr<QTemporaryDir> m_boxDir;
    std::unique_ptr<system::HiveService> m_store;
    std::unique_ptr<EmailService> m_service;
    QStringList m_notices;
    QString m_token;
    QString m_repliedId; // a message the backend holds

    void fault(const QJsonObject &rule) { m_backend.control("POST", QStringLiteral("fault"), rule); }

    void makeService()
    {
        m_store = system::HiveService::forDirectory(m_boxDir->path());
        m_service = std::make_unique<EmailService>(m_store.get(), std::make_unique<api::ApiService>());
        m_service->setStoreRetry({.firstDelayMs = 50, .maxDelayMs = 200});
    }

    // The record as the box file holds it, read by a store opened afresh.
    EmailPtr onDisk(const QString &id)
    {
        auto reader = system::HiveService::forDirectory(m_boxDir->path() + QStringLiteral("/"));
        awaitTask(m_store->close());
        EmailPtr found;
        for (const EmailPtr &email : awaitTask(reader->loadEmails())) {
            if (email->id == id)
                found = email;
        }
        awaitTask(reader->close());
        return found;
    }

private slots:
    void initTestCase()
    {
        const QString failure = m_backend.start({"--messages", "5"});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void cleanupTestCase() { m_backend.stop(); }

    void init()
    {
        resetApplicationState();
        m_backend.control("POST", "reset");
        m_backend.control("DELETE", "fault");
        m_platform = std::make_unique<FakePlatform>();
        m_token = m_backend.token();
        m_platform->secureStore.entries[user::SessionTokenStore::key()] = m_token;
        QVERIFY(system::DotEnv::instance().load(QStringLiteral("API_URL=%1\n").arg(m_backend.base())));
        m_repliedId = m_backend.control("GET", "emails").toArray().at(0).toObject().value("_id").toString();
        QVERIFY(!m_repliedId.isEmpty());
        m_boxDir = std::make_unique<QTemporaryDir>();
        makeService();
        m_notices.clear();
        connect(&api::ToviraSnackbar::instance(), &api::ToviraSnackbar::requested, this,
                [this](int, const QString &text) { m_notices << text; });
    }

    void cleanup()
    {
        QTest::qWait(5);
        disconnect(&api::ToviraSnackbar::instance(), nullptr, this, nullptr);
        m_service.reset();
        if (m_store)
            awaitTask(m_store->close());
        m_store.reset();
        m_boxDir.reset();
        m_backend.control("DELETE", "fault");
        resetApplicationState();
        m_platform.reset();
    }

    // A backend that never answers ends the request at its time-out, through the usual failure; a
    // request carrying files waits longer.
    void requestsEndAtTheirTimeOut_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::newRow("request") << false;
        QTest::newRow("upload") << true;
    }

    void requestsEndAtTheirTimeOut()
    {
        QFETCH(bool, upload);
        api::RequestLimits limits;
        limits.timeoutMs = upload ? 60000 : 500;
        limits.uploadTimeoutMs = upload ? 500 : 60000;
        limits.uploadBytes = 1000;
        m_service->apiService().setLimits(limits);
        fault({{"path", "/email/send"}, {"delayMs", 8000}});
        fault({{"path", "/email/slow"}, {"delayMs", 8000}});

        QElapsedTimer elapsed;
        elapsed.start();
        const api::ApiResponse response =
            upload ? awaitTask(m_service->apiService().post(QStringLiteral("/email/send"),
                                                            QJsonObject{{"pad", QString(5000, QLatin1Char('x'))}}))
                   : awaitTask(m_service->apiService().get(QStringLiteral("/email/slow")));
        QVERIFY(!response.ok());
        QVERIFY2(elapsed.elapsed() < 4000, qPrintable(QString::number(elapsed.elapsed())));
    }

    // One reply fetch that hangs must not stop the mail behind it: the next batch is listed and
    // stored at once, and the hanging one ends at its time-out with the message kept.
    void aReplyFetchThatHangsDoesNotStopIncomingMail()
    {
        api::RequestLimits limits;
        limits.timeoutMs = 2500;
        m_service->apiService().setLimits(limits);
        fault({{"method", "GET"}, {"path", QStringLiteral("/email/") + m_repliedId}, {"delayMs", 15000}});

        bool firstDone = false;
        QCoro::connect(m_service->saveIncomingEmails(QJsonArray{answering("x1", m_repliedId)}), this,
                       [&] { firstDone = true; });
        QElapsedTimer elapsed;
        elapsed.start();
        awaitTask(m_service->saveIncomingEmails(QJsonArray{message("x2")}));
        QVERIFY2(elapsed.elapsed() < 2000, qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY(!firstDone);
        QVERIFY(m_service->emails()->findById("x1"));
        QVERIFY(m_service->emails()->findById("x2"));
        QVERIFY(awaitTask(m_store->getEmail(QStringLiteral("x2"))));

        QTRY_VERIFY_WITH_TIMEOUT(firstDone, 8000);
        const EmailPtr stored = onDisk(QStringLiteral("x1"));
        QVERIFY(stored);
        QVERIFY(std::holds_alternative<std::monostate>(stored->reply()));
    }

    // The answered message arrives after the new one is stored, and is written into its record.
    void theAnsweredMessageIsStoredWhenItArrives()
    {
        awaitTask(m_service->saveIncomingEmails(QJsonArray{answering("x1", m_repliedId)}));
        const EmailPtr stored = onDisk(QStringLiteral("x1"));
        QVERIFY(stored);
        const tovira::email::Reply reply = stored->reply();
        const auto *replied = std::get_if<EmailPtr>(&reply);
        QVERIFY(replied && *replied);
        QCOMPARE((*replied)->id, m_repliedId);
    }

    // A remove-tag answer without a "tags" list keeps the tags, in the list and in the box.
    void oddRemoveTagAnswersKeepTheTags_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonValue>("body");
        QTest::newRow("204") << 204 << QJsonValue(QJsonObject{});
        QTest::newRow("OK") << 200 << QJsonValue(QStringLiteral("OK"));
        QTest::newRow("array") << 200 << QJsonValue(QJsonArray{QStringLiteral("INBOX")});
    }

    void oddRemoveTagAnswersKeepTheTags()
    {
        QFETCH(int, status);
        QFETCH(QJsonValue, body);
        const QStringList tags{"UNREAD", "INBOX", "PINNED"};
        awaitTask(m_service->saveIncomingEmails(QJsonArray{message("u1", tags)}));
        fault({{"path", "/email/u1/remove-tag"}, {"status", status}, {"body", body}});
        awaitTask(m_service->getEmail(QStringLiteral("u1")));
        QCOMPARE(m_service->selectedEmailId(), QStringLiteral("u1"));
        QCOMPARE(m_service->emails()->findById("u1")->tags, tags);
        QCOMPARE(onDisk(QStringLiteral("u1"))->tags, tags);
    }

    // Answers larger than their bound fail instead of filling memory; attachment downloads may be
    // larger than other answers.
    void oversizedAnswersFail()
    {
        api::RequestLimits limits;
        limits.maxAnswerBytes = 256 * 1024;
        limits.maxAttachmentAnswerBytes = 1024 * 1024;
        m_service->apiService().setLimits(limits);
        const QString pad(512 * 1024, QLatin1Char('x'));
        fault({{"path", "/email/big"}, {"status", 200}, {"body", QJsonObject{{"pad", pad}}}});
        fault({{"path", "/email/small"}, {"status", 200}, {"body", QJsonObject{{"pad", "x"}}}});
        QVERIFY(!awaitTask(m_service->apiService().get(QStringLiteral("/email/big"))).ok());
        QVERIFY(awaitTask(m_service->apiService().get(QStringLiteral("/email/small"))).ok());

        const QString data = QString::fromLatin1(QByteArray(600 * 1024, 'a').toBase64());
        fault({{"path", "/email/download/email/m/attachment/fits"},
               {"status", 200},
               {"body", QJsonObject{{"size", 600 * 1024}, {"data", data}}}});
        const email::AttachmentResponse fits =
            awaitTask(m_service->downloadAttachment(QStringLiteral("m"), QStringLiteral("fits")));
        QCOMPARE(fits.size, 600 * 1024);
        const QString tooMuch = QString::fromLatin1(QByteArray(2 * 1024 * 1024, 'a').toBase64());
        fault({{"path", "/email/download/email/m/attachment/huge"},
               {"status", 200},
               {"body", QJsonObject{{"size", 2 * 1024 * 1024}, {"data", tooMuch}}}});
        QVERIFY_THROWS_EXCEPTION(email::AttachmentDownloadError,
                                 awaitTask(m_service->downloadAttachment(QStringLiteral("m"), QStringLiteral("huge"))));
    }

    // A new token in an answer that is not a session token leaves the working one in place.
    void aRotatedTokenThatIsNotATokenIsNotStored()
    {
        fault({{"path", QStringLiteral("/email/") + m_repliedId}, {"headers", QJsonObject{{"auth_token", "garbage"}}}});
        QVERIFY(awaitTask(m_service->getEmailFromApi(m_repliedId)));
        QCOMPARE(m_platform->secureStore.entries[user::SessionTokenStore::key()], m_token);
        // And the session still works.
        QVERIFY(awaitTask(m_service->getEmailFromApi(m_repliedId)));
    }

    // Another opener holds the box at start: the user is told once, new mail is listed and kept,
    // and when the box is free the stored mail and the new mail are both there, on disk too.
    void aBoxHeldElsewhereIsOpenedLater()
    {
        auto holder = system::HiveService::forDirectory(m_boxDir->path());
        awaitTask(holder->saveEmails({email::Email::fromJson(message("s1"))}));

        awaitTask(m_service->loadEmails());
        QVERIFY(!m_service->isLoading());
        awaitTask(m_service->saveIncomingEmails(QJsonArray{message("n1")}));
        awaitTask(m_service->saveIncomingEmails(QJsonArray{message("n2")}));
        QCOMPARE(m_service->emails()->count(), 2);
        QCOMPARE(m_service->unwrittenCount(), 2);
        QCOMPARE(m_platform->notifications.shown.size(), std::size_t(2));
        QCOMPARE(m_notices, QStringList{EmailService::storeUnavailableText()});

        awaitTask(holder->close());
        holder.reset();
        QTRY_COMPARE_WITH_TIMEOUT(m_service->unwrittenCount(), 0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(m_service->emails()->count(), 3, 5000);
        QVERIFY(m_service->emails()->findById("s1"));
        QCOMPARE(m_notices.size(), 1);
        QVERIFY(onDisk(QStringLiteral("n1")));
        QVERIFY(onDisk(QStringLiteral("n2")));
    }
};

QTEST_GUILESS_MAIN(HostileBackendTest)
#include "tst_hostile_backend.moc"
