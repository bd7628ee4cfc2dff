// The mail service against the dev backend and a box file: opening an unread message, the tag and folder changes
// and deletion as the backend logs them, a send with four attachments arriving byte for byte, and the
// downloads giving the original bytes back.

#include "AwaitTask.h"
#include "DevBackend.h"
#include "FakePlatform.h"
#include "domain/api/ApiService.h"
#include "layout/ToviraSnackbar.h"
#include "domain/email/EmailService.h"
#include "domain/email/dtos/SendEmailDto.h"
#include "domain/system/DotEnv.h"
#include "store/HiveService.h"
#include "domain/user/SessionTokenStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace tovira;
using email::EmailPtr;

// Runs the mail service without a window, between a real HTTP backend and a store in a temporary
// directory. The backend process lives for the whole run, while init() resets it and builds a new
// platform, store and service for each test. A test calls the service, waits for the task on the
// event loop, and then compares up to three views of a message: the service's list, the backend's
// copy and the box file. Requests and notices are collected along the way, so a test can also show
// that nothing more happened than it expects.
class EmailServiceHttpTest : public QObject
{
    Q_OBJECT

    DevBackend m_backend;
    // These four depend on each other in this order. The service is given a bare pointer to the
    // store, and the store's file lies in the directory, so cleanup() takes them down the other
    // way round.
    std::unique_ptr<FakePlatform> m_platform;
    std::unique_ptr<QTemporaryDir> m_boxDir;
    std::unique_ptr<system::HiveService> m_store;
    std::unique_ptr<email::EmailService> m_service;
    // Texts the snackbar was asked to show since init(), in order.
    QStringList m_notices;
    // Highest sequence number read from the request log; newRequests() asks for what came after
    // it.
    int m_seenRequests = 0;

    // The control API, waited for on the event loop.
    QJsonValue control(const QByteArray &method, const QString &path, const QJsonObject &body = {})
    {
        return m_backend.control(method, path, body);
    }

    // The mail API requests the backend logged since the last call, as "PUT /email/pin/x 200".
    // The record as the box file holds it, read by a store opened afresh.
    EmailPtr storedOnDisk(const QString &id)
    {
        // Closing first lets the new store read what is really in the file. The assignment
        // destroys the store that m_service points to, so tests call this only after their last
        // call to the service.
        awaitTask(m_store->close());
        m_store = system::HiveService::forDirectory(m_boxDir->path());
        const QList<EmailPtr> all = awaitTask(m_store->loadEmails());
        for (const EmailPtr &email : all) {
            if (email->id == id)
                return email;
        }
        return nullptr;
    }

    // Each call moves the mark, so a request is reported once. If entries 5, 6 and 7 come back,
    // the mark becomes 7 and the next call starts after it. The control calls made by the tests do
    // not show up in these lists.
    QStringList newRequests()
    {
        QStringList lines;
        const QJsonArray log = control("GET", QStringLiteral("requests?since=%1").arg(m_seenRequests)).toArray();
        for (const QJsonValue &entry : log) {
            const QJsonObject e = entry.toObject();
            m_seenRequests = std::max(m_seenRequests, e.value("seq").toInt());
            lines << QStringLiteral("%1 %2 %3").arg(e.value("method").toString(), e.value("path").toString()).arg(e.value("status").toInt());
        }
        return lines;
    }

    // Returns whole log entries for the send path, with status and body, and leaves the mark of
    // newRequests() alone.
    QJsonArray lastRequestBodies()
    {
        return control("GET", QStringLiteral("requests?path=/email/send")).toArray();
    }

    // Asks the backend anew each time, so it shows the state after the last change. An empty
    // object means the message is gone, which the deletion test uses.
    QJsonObject backendEmail(const QString &id)
    {
        for (const QJsonValue &value : control("GET", "emails").toArray()) {
            if (value.toObject().value("_id").toString() == id)
                return value.toObject();
        }
        return {};
    }

    // A message of the mailbox with (and without) these tags.
    QString pick(const QStringList &with, const QStringList &without = {})
    {
        // The first message that fits wins. An empty list of tags sets no condition, since all_of
        // and none_of are both true for it. No match gives an empty id, so callers check for that
        // before they use it.
        for (const EmailPtr &email : m_service->emails()->emails()) {
            const bool has = std::all_of(with.begin(), with.end(), [&](const QString &t) { return email->hasTag(t); });
            const bool lacks = std::none_of(without.begin(), without.end(), [&](const QString &t) { return email->hasTag(t); });
            if (has && lacks)
                return email->id;
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        // start() reports a failure as text, and an empty string means it worked. The 40 messages
        // are the number init() expects to find after saving them.
        const QString failure = m_backend.start({"--messages", "40"});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void cleanupTestCase()
    {
        m_backend.stop();
    }

    // Order matters: the backend is reset before a token is asked for, the fake platform exists
    // before the token is put into its store, and the API address is loaded before the ApiService
    // is created.
    void init()
    {
        resetApplicationState();
        control("POST", "reset");
        m_seenRequests = 0;
        m_platform = std::make_unique<FakePlatform>();
        m_platform->secureStore.entries[user::SessionTokenStore::key()] = control("POST", "token").toObject().value("token").toString();
        QVERIFY(system::DotEnv::instance().load(QStringLiteral("API_URL=%1\n").arg(m_backend.base())));
        m_boxDir = std::make_unique<QTemporaryDir>();
        m_store = system::HiveService::forDirectory(m_boxDir->path());
        m_service = std::make_unique<email::EmailService>(m_store.get(), std::make_unique<api::ApiService>());
        m_notices.clear();
        // The snackbar is one object for the whole process. Without the disconnect in cleanup(),
        // the second test would have two connections and list each notice twice.
        connect(&api::ToviraSnackbar::instance(), &api::ToviraSnackbar::requested, this,
                [this](int, const QString &text) { m_notices << text; });
        // The mailbox arrives as an account import would bring it.
        awaitTask(m_service->saveEmails(control("GET", "emails").toArray()));
        QCOMPARE(m_service->emails()->count(), 40);
        // Throws away what the setup itself logged, so a test's first call returns only its own
        // requests.
        newRequests();
    }

    void cleanup()
    {
        // Gives events that are still queued a moment to run while the objects they may concern
        // exist.
        QTest::qWait(5);
        disconnect(&api::ToviraSnackbar::instance(), nullptr, this, nullptr);
        // The service goes before the store it points to, and the store is closed before its
        // directory, which QTemporaryDir deletes when destroyed.
        m_service.reset();
        awaitTask(m_store->close());
        m_store.reset();
        m_boxDir.reset();
        resetApplicationState();
        m_platform.reset();
    }

    void openingAnUnreadMessageMarksItReadOnce()
    {
        const QString id = pick({"UNREAD", "INBOX"});
        QVERIFY(!id.isEmpty());
        awaitTask(m_service->getEmail(id));
        // Opening sends a single request, which removes the tag; the message itself is not fetched
        // over HTTP.
        QCOMPARE(newRequests(), QStringList{QStringLiteral("PUT /email/%1/remove-tag 200").arg(id)});
        QStringList backendTags;
        for (const QJsonValue &tag : backendEmail(id).value("tags").toArray())
            backendTags << tag.toString();
        QVERIFY(!backendTags.contains("UNREAD"));
        // The whole tag list is compared, so the local copy must agree with the backend in the
        // other tags and their order too.
        QCOMPARE(m_service->emails()->findById(id)->tags, backendTags);
        QCOMPARE(m_service->selectedEmailId(), id);
        // The message is already read, so opening it again must send nothing; the empty list below
        // covers everything since the first check.
        awaitTask(m_service->getEmail(id));
        QCOMPARE(storedOnDisk(id)->tags, backendTags);
        QCOMPARE(newRequests(), QStringList());
        QVERIFY(m_notices.isEmpty());
    }

    void tagChangesAndDeletionReachTheBackend()
    {
        // PINNED is excluded so that pinning really changes something, and TRASH so that the later
        // move to the trash does.
        const QString id = pick({"INBOX"}, {"PINNED", "TRASH"});
        QVERIFY(!id.isEmpty());
        awaitTask(m_service->pinEmail(id));
        QVERIFY(backendEmail(id).value("tags").toArray().contains("PINNED"));
        awaitTask(m_service->unpinEmail(id));
        QVERIFY(!backendEmail(id).value("tags").toArray().contains("PINNED"));
        awaitTask(m_service->trashEmail(id));
        // Moving replaces the tags instead of adding one: whatever the message carried, TRASH
        // alone is left, and after moving back INBOX alone.
        QCOMPARE(backendEmail(id).value("tags").toArray(), QJsonArray{"TRASH"});
        QCOMPARE(awaitTask(m_store->getEmail(id))->tags, QStringList{"TRASH"});
        awaitTask(m_service->moveToInbox(id));
        QCOMPARE(backendEmail(id).value("tags").toArray(), QJsonArray{"INBOX"});
        awaitTask(m_service->deleteEmail(id));
        QVERIFY(backendEmail(id).isEmpty());
        QVERIFY(!m_service->emails()->containsId(id));
        QVERIFY(!storedOnDisk(id));

        // The complete list in order also shows that no step sent a second request.
        QCOMPARE(newRequests(), (QStringList{
                                    QStringLiteral("PUT /email/pin/%1 200").arg(id),
                                    QStringLiteral("PUT /email/unpin/%1 200").arg(id),
                                    QStringLiteral("PUT /email/trash/%1 200").arg(id),
                                    QStringLiteral("PUT /email/move/inbox/%1 200").arg(id),
                                    QStringLiteral("DELETE /email/delete/%1 200").arg(id),
                                }));
        // Only the deletion is announced; pinning, unpinning, trashing and moving back leave no
        // notice.
        QCOMPARE(m_notices, QStringList{"Email deleted successfully."});
    }

    void aSendWithFourAttachmentsArrivesByteForByte()
    {
        QTemporaryDir dir;
        QList<QByteArray> contents;
        QByteArray allBytes;
        // One byte of each value from 0 to 255, so any step that treats the content as text would
        // show.
        for (int b = 0; b < 256; ++b)
            allBytes.append(char(b));
        // The fixed seed gives the same noise in each run. 700001 bytes are 233333 groups of three
        // and two bytes over, so base64 needs 933336 characters with one padding sign.
        QByteArray random(700'001, Qt::Uninitialized);
        QRandomGenerator generator(7);
        for (char &c : random)
            c = char(generator.bounded(256));
        // The length is passed because the last content holds a zero byte; without it QByteArray
        // would stop there, after 10 bytes.
        contents << allBytes << random << QByteArray("x") << QByteArray("%PDF-1.4\r\n\x00\xff\n", 14);
        const QStringList names{"bytes.bin", "noise.dat", "one.txt", "doc.pdf"};
        QStringList paths;
        for (int i = 0; i < 4; ++i) {
            // The file object ends with each pass of the loop, which flushes and closes it, so all
            // four are complete on disk before uploadPaths reads them.
            QFile file(dir.filePath(names[i]));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents[i]);
            paths << file.fileName();
        }
        m_service->uploadPaths(paths);
        // uploadPaths returns no task to wait for, so the list is polled until all four files are
        // in it.
        QVERIFY(QTest::qWaitFor([&] { return m_service->uploadedFiles().size() == 4; }));

        // The sender is the account the backend itself holds, taken from the first entry of
        // google_information.
        const QString from = control("GET", "status").toObject().value("user").toObject().value("google_information")
                                 .toArray().first().toObject().value("email").toString();
        const QVariantMap form{{"to", "bo@example.org"},
                               {"subject", "Four files"},
                               {"message", "<p>Here they are</p>"},
                               {"email_provider", "GMAIL"},
                               {"send_from", from}};
        const email::SendEmailDto body =
            awaitTask(email::SendEmailDto::jsonWithAttachments(form, m_service->uploadedFiles()));
        awaitTask(m_service->sendEmail(body));
        QCOMPARE(m_notices, QStringList{"Email sent successfully."});
        m_service->clearUploadedFiles();

        // What arrived, as the backend logged it.
        const QJsonArray sends = lastRequestBodies();
        QCOMPARE(sends.size(), 1);
        QCOMPARE(sends[0].toObject().value("status").toInt(), 201);
        const QJsonArray arrived = sends[0].toObject().value("body").toObject().value("attachments").toArray();
        QCOMPARE(arrived.size(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(arrived[i].toObject().value("name").toString(), names[i]);
            // Decoding before comparing checks the bytes themselves, and the index ties each
            // content to its name and place.
            QVERIFY(QByteArray::fromBase64(arrived[i].toObject().value("base64Data").toString().toLatin1()) == contents[i]);
        }

        // The sent message, downloaded again one by one and all at once.
        QJsonObject sent;
        for (const QJsonValue &value : control("GET", "emails?folder=SENT").toArray()) {
            if (value.toObject().value("subject").toString() == "Four files")
                sent = value.toObject();
        }
        QVERIFY(!sent.isEmpty());
        const QString sentId = sent.value("_id").toString();
        const QJsonArray attachments = sent.value("attachments").toArray();
        QCOMPARE(attachments.size(), 4);
        for (int i = 0; i < 4; ++i) {
            const email::AttachmentResponse one = awaitTask(
                m_service->downloadAttachment(sentId, attachments[i].toObject().value("attachmentId").toString()));
            // size counts the decoded bytes, not the base64 text: 700001 for noise.dat, not
            // 933336.
            QCOMPARE(one.size, contents[i].size());
            QVERIFY(QByteArray::fromBase64(one.data.toLatin1()) == contents[i]);
        }
        // The joint download must keep the order of the attachments, as the results are compared
        // by index.
        const QList<email::AttachmentResponse> all = awaitTask(m_service->downloadAttachments(sentId));
        QCOMPARE(all.size(), 4);
        for (int i = 0; i < 4; ++i)
            QVERIFY(QByteArray::fromBase64(all[i].data.toLatin1()) == contents[i]);

        // An unknown attachment id surfaces as an exception that awaitTask passes on to the
        // caller.
        QVERIFY_THROWS_EXCEPTION(email::AttachmentDownloadError,
                                 awaitTask(m_service->downloadAttachment(sentId, QStringLiteral("nope"))));
    }

    void aRefusedSendIsReported()
    {
        email::SendEmailDto body;
        body.to = QStringLiteral("not an address");
        body.message = QStringLiteral("hi");
        body.emailProvider = QStringLiteral("GMAIL");
        body.sendFrom = QStringLiteral("nobody@example.org");
        // Unlike a failed download, a refused send does not throw: the task ends normally, and the
        // notice is how the failure is told. The log shows the single 400, so it is not tried
        // again.
        awaitTask(m_service->sendEmail(body));
        QCOMPARE(m_notices, QStringList{"Email could not be sent."});
        QCOMPARE(newRequests(), QStringList{"POST /email/send 400"});
    }
};

// No window is needed here, so the guiless main creates a QCoreApplication, whose event loop still
// serves the network calls.
QTEST_GUILESS_MAIN(EmailServiceHttpTest)
#include "tst_email_service_http.moc"
