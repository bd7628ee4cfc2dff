// The mail page against the dev backend: its two live connections bring new mail, imported mail
// with renewed credentials, and errors to the registered services, and stop doing so once the page
// is gone; attachments saved from a real message come back byte for byte, the archive too.

#include "AwaitTask.h"
#include "DevBackend.h"
#include "FakePlatform.h"
#include "InMemoryEmailStore.h"
#include "domain/api/ApiService.h"
#include "layout/ToviraSnackbar.h"
#include "domain/auth/JwtService.h"
#include "domain/email/EmailService.h"
#include "domain/system/DotEnv.h"
#include "domain/system/ServiceRegistry.h"
#include "domain/user/SessionTokenStore.h"
#include "domain/user/UserService.h"
#include "pages/email/MailPageConnections.h"
#include "pages/email/details/AttachmentDownloader.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tovira;

// Runs the mail page's connections and the attachment downloader against one backend process that
// serves the whole class, while the fake platform, in-memory store and services are built afresh
// for each test function. The tests reach the code under test in two ways: events posted through
// the backend's control interface travel over the live sockets into the registered services, and
// downloads are awaited directly. Results are read back from the email service, the fake
// platform's records and the collected notices. The service works on a raw pointer to the store,
// so teardown resets the application state before freeing the store.
class MailPageLiveTest : public QObject
{
    Q_OBJECT

    DevBackend m_backend;
    std::unique_ptr<FakePlatform> m_platform;
    std::unique_ptr<InMemoryEmailStore> m_store;
    // Owned by the service registry, which takes the unique_ptr in init; the pointer is replaced
    // for each test function.
    email::EmailService *m_service = nullptr;
    QStringList m_notices;

    QJsonValue control(const QByteArray &method, const QString &path, const QJsonObject &body = {})
    {
        return m_backend.control(method, path, body);
    }

    // Waits until the backend counts this many connections on the namespace.
    bool connectedClients(const QString &nsp, int expected)
    {
        // A namespace absent from the status answer reads as -1, not 0, so waiting for 0 succeeds
        // only when the backend really reports zero clients.
        return QTest::qWaitFor([&] {
            return control("GET", "status").toObject().value("connections").toObject().value(nsp).toInt(-1) == expected;
        }, 10000);
    }

private slots:
    void initTestCase()
    {
        const QString failure = m_backend.start({"--messages", "30"});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void cleanupTestCase()
    {
        m_backend.stop();
    }

    void init()
    {
        resetApplicationState();
        control("POST", "reset");
        m_platform = std::make_unique<FakePlatform>();
        m_platform->secureStore.entries[user::SessionTokenStore::key()] = control("POST", "token").toObject().value("token").toString();
        // A single arg call replaces all three %1 markers, so both socket addresses share the
        // API's base and the mail one adds /email to it.
        QVERIFY(system::DotEnv::instance().load(
            QStringLiteral("API_URL=%1\nWEB_SOCKET_URL=%1\nWEB_SOCKET_EMAIL_URL=%1/email\n").arg(m_backend.base())));
        m_store = std::make_unique<InMemoryEmailStore>();
        auto &registry = system::ServiceRegistry::instance();
        m_service = registry.put(std::make_unique<email::EmailService>(m_store.get(), std::make_unique<api::ApiService>()));
        registry.put(std::make_unique<user::UserService>(std::make_unique<auth::JwtService>()));
        // Lets the event loop run before the notices are cleared, so anything raised while the
        // services start is not counted against the test.
        QTest::qWait(20);
        m_notices.clear();
        // Kind 0 becomes the "error " prefix, letting one string comparison check both kind and
        // text. The test object outlives each function, so without the disconnect in cleanup a
        // second init would record every notice twice.
        connect(&api::ToviraSnackbar::instance(), &api::ToviraSnackbar::requested, this,
                [this](int kind, const QString &text) { m_notices << (kind == 0 ? "error " : "other ") + text; });
    }

    void cleanup()
    {
        QTest::qWait(20);
        disconnect(&api::ToviraSnackbar::instance(), nullptr, this, nullptr);
        resetApplicationState();
        m_store.reset();
        m_platform.reset();
    }

    void eventsReachTheServicesWhileThePageLives()
    {
        auto page = std::make_unique<pages::MailPageConnections>();
        page->componentComplete();
        // Both namespaces must be joined before anything is posted, or an event could go out with
        // nobody listening.
        QVERIFY(connectedClients("/email", 1));
        QVERIFY(connectedClients("/", 1));

        control("POST", "new-mail", {{"count", 2}});
        QTRY_COMPARE(m_service->emails()->count(), 2);
        QCOMPARE(m_platform->notifications.shown.size(), 2u);

        // An import goes through the consent callback's checks with the session the app holds.
        const QString session = m_platform->secureStore.entries[user::SessionTokenStore::key()];
        const QString consent = QString::fromUtf8(
            QJsonDocument(QJsonObject{{"action", "email"}, {"jwt", session}}).toJson(QJsonDocument::Compact));
        const QJsonObject imported = control("POST", "import", {{"count", 3}, {"state", consent}}).toObject();
        // The 2 new messages plus the 3 imported ones.
        QTRY_COMPARE(m_service->emails()->count(), 5);
        const QString account = imported.value("account").toString();
        auto *users = system::ServiceRegistry::instance().find<user::UserService>();
        // The renewed session comes after the mail, which is listed before its replies are fetched.
        const auto linked = [&] {
            // Polled until the session arrives: no current user yet counts as not linked, rather
            // than being dereferenced.
            if (!users->currentUser())
                return false;
            for (const auto &info : users->currentUser()->googleInformation) {
                if (info.email == account)
                    return true;
            }
            return false;
        };
        QVERIFY2(QTest::qWaitFor(linked, 10000), "the renewed session carries the imported account");

        // Raised by hand so the error event has a flag to clear; it is checked without further
        // waiting once the notice is seen.
        m_service->setIsLoading(true);
        control("POST", "error", {});
        QTRY_COMPARE(m_notices, QStringList{"error Something went wrong."});
        QVERIFY(!m_service->isLoading());

        page.reset();
        // The new message is posted only after the backend has seen the connection go, so a late
        // disconnect cannot let it through.
        QVERIFY(connectedClients("/email", 0));
        control("POST", "new-mail", {{"count", 1}});
        // Nothing signals that mail did not arrive, so the test allows a fixed time; a delivered
        // message would make the count 6.
        QTest::qWait(300);
        QCOMPARE(m_service->emails()->count(), 5);
    }

    void attachmentsComeBackByteForByte()
    {
        awaitTask(m_service->saveEmails(control("GET", "emails").toArray()));
        email::EmailPtr withFiles;
        for (const email::EmailPtr &email : m_service->emails()->emails()) {
            // Two or more attachments, so the archive has to hold several entries.
            if (email->attachments().size() >= 2) {
                withFiles = email;
                break;
            }
        }
        QVERIFY(withFiles);
        QTemporaryDir dir;
        pages::AttachmentDownloader downloader;
        QList<QByteArray> singles;
        QStringList names;
        for (int i = 0; i < withFiles->attachments().size(); ++i) {
            const auto &attachment = withFiles->attachments().at(i);
            // The fake dialog returns this path as the user's choice. Numbered names keep the
            // files apart whatever the attachments are called.
            m_platform->fileDialogs.answer = dir.filePath(QStringLiteral("single%1").arg(i));
            QCOMPARE(awaitTask(downloader.downloadOne(withFiles->id, attachment.attachmentId, attachment.filename)),
                     pages::AttachmentDownloader::Outcome::Saved);
            QFile file(dir.filePath(QStringLiteral("single%1").arg(i)));
            QVERIFY(file.open(QIODevice::ReadOnly));
            singles << file.readAll();
            // The size listed with the message must match the bytes actually saved.
            QCOMPARE(singles.last().size(), attachment.size);
            names << attachment.filename;
        }
        // Chosen without a suffix, yet unzip opens all.zip below: the downloader is expected to
        // add the extension.
        m_platform->fileDialogs.answer = dir.filePath("all");
        QCOMPARE(awaitTask(downloader.downloadAllZipped(withFiles->id, names)),
                 pages::AttachmentDownloader::Outcome::Saved);

        const QString unzip = QStandardPaths::findExecutable("unzip");
        // Only the look inside the archive depends on the tool; the single files and the Saved
        // outcome have been checked by now.
        if (unzip.isEmpty())
            QSKIP("no unzip tool to open the archive with");
        QProcess process;
        process.setWorkingDirectory(dir.path());
        process.start(unzip, {"-q", "-d", "out", "all.zip"});
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), 0);
        for (int i = 0; i < names.size(); ++i) {
            QFile file(dir.filePath("out/" + names.at(i)));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(names.at(i)));
            // Names and singles were filled in the same loop, so index i is the same attachment in
            // both.
            QCOMPARE(file.readAll(), singles.at(i));
        }
    }
};

// Runs on a core application without a GUI, so no display is needed.
QTEST_GUILESS_MAIN(MailPageLiveTest)
#include "tst_mail_page_live.moc"
