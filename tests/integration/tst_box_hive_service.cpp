// HiveService, the local mail store service, against a real box file in the fake
// platform's documents directory: its operations, the "Email not found." notices, reply completion,
// live instances, start-up registration and closing.

#include "BoxTestSupport.h"

#include "FakePlatform.h"
#include "layout/ToviraSnackbar.h"
#include "domain/system/DotEnv.h"
#include "domain/system/ServiceRegistry.h"
#include "startup/ServicesInitializer.h"
#include "store/HiveService.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>

using namespace boxtest;
using tovira::api::ToviraSnackbar;
using tovira::system::HiveService;
using tovira::system::ServiceRegistry;

namespace {

// Keeps the order of the list, so comparing the result checks the order of the messages as well as
// which ones are there. Entries must not be null.
QStringList idsOf(const QList<EmailPtr> &emails)
{
    QStringList ids;
    for (const EmailPtr &email : emails)
        ids << email->id;
    return ids;
}

// A reply fetcher that completes with a null message, standing for a reply that cannot be had. The
// id is a by-value parameter, so the coroutine owns its copy.
QCoro::Task<EmailPtr> fetchNothing(QString)
{
    co_return EmailPtr();
}

// The keys of each write that reached the file, one list a write.
struct WriteLog final : tovira::store::BoxObserver
{
    // One inner list for each boxWritten call, in call order. It goes on growing across saves, so
    // a test that counts writes clears it first.
    QList<QStringList> writes;
    void boxOpened(tovira::store::EmailBox &) override {}
    void boxWritten(tovira::store::EmailBox &, const std::vector<Change> &changes) override
    {
        QStringList keys;
        for (const Change &change : changes)
            keys << change.key.toString();
        writes << keys;
    }
    void boxCompacted(tovira::store::EmailBox &) override {}
};

} // namespace

// Each test runs between init and cleanup with its own platform, notice spy and service. The
// service's operations return tasks, and runTask carries each one to its end before the next
// statement. A check straight after an operation sees the live records, while a check after reopen
// sees what the file holds.
class TestBoxHiveService : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakePlatform> m_platform;
    // Declared after m_platform and so destroyed before it. It is null once
    // closeOpensFirstWhenNeeded has dropped it, which is why cleanup tests it.
    std::unique_ptr<HiveService> m_hive;
    // Collects the snackbar requests from init onwards and is not cleared within a test, so
    // errorNotices gives all the errors of the test so far.
    std::unique_ptr<QSignalSpy> m_notices;

    QString documents() const { return m_platform->documents.path(); }
    QString boxPath() const { return documents() + QStringLiteral("/emails.box"); }
    HiveService &hive() { return *m_hive; }

    // In a recorded signal, argument 0 is the kind of notice and argument 1 its text. Other kinds
    // are left out, so they cannot upset a comparison.
    QStringList errorNotices() const
    {
        QStringList texts;
        for (const QList<QVariant> &notice : *m_notices) {
            if (notice.at(0).toInt() == ToviraSnackbar::Error)
                texts << notice.at(1).toString();
        }
        return texts;
    }

    // Puts a new service over the same documents directory, so that later reads come from the file
    // and not from instances still in memory. The old service must finish closing first, because
    // that writes what is pending and releases the box. Observers and the reply fetcher belong to
    // the old service and do not carry over.
    void reopen()
    {
        runTask(m_hive->close());
        m_hive = runTask(HiveService::init());
    }

private Q_SLOTS:
    void init()
    {
        resetApplicationState();
        // The services registered after the store read the configuration (the mail service's client).
        tovira::system::DotEnv::instance().load(QStringLiteral("API_URL=http://127.0.0.1:9\n"));
        m_platform = std::make_unique<FakePlatform>();
        // The spy is connected before the service starts, so a notice raised while it starts would
        // be seen too. The platform has to come earlier still, since HiveService::init asks it for
        // the documents directory.
        m_notices = std::make_unique<QSignalSpy>(&ToviraSnackbar::instance(), &ToviraSnackbar::requested);
        m_hive = runTask(HiveService::init());
    }

    // The service is closed and dropped while the platform that gives it its directory still
    // exists; the platform goes last.
    void cleanup()
    {
        if (m_hive)
            runTask(m_hive->close());
        m_hive.reset();
        m_notices.reset();
        resetApplicationState();
        m_platform.reset();
    }

    void initNeedsADocumentsDirectory()
    {
        // The fixture's service has already started by now, so only the second init, inside
        // errorOf, meets the missing directory.
        m_platform->documentsDirectory.directory = std::nullopt;
        QCOMPARE(errorOf([] { runTask(HiveService::init()); }), QStringLiteral("Unable to get application documents directory"));
    }

    void startUpRegistersTheStoreFirst()
    {
        runTask(tovira::system::ServicesInitializer::initServices());
        const QStringList order = ServiceRegistry::instance().registrationOrder();
        QVERIFY(!order.isEmpty());
        QCOMPARE(order.constFirst(), QStringLiteral("HiveService"));
        auto *registered = ServiceRegistry::instance().find<HiveService>();
        QVERIFY(runTask(registered->loadEmails()).isEmpty());
        QVERIFY(QFileInfo::exists(boxPath()));
        ServiceRegistry::instance().clear(); // onClose closes the box in the background
        // Clearing the registry does not wait for the close, so the check is repeated while the
        // event loop runs until the lock file is gone. Waiting also matters for cleanup, which
        // then closes the fixture's own service on the same directory.
        QTRY_VERIFY(!QFileInfo::exists(documents() + QStringLiteral("/emails.lock")));
    }

    void startUpFailsWithoutADocumentsDirectory()
    {
        m_platform->documentsDirectory.directory = std::nullopt;
        QCOMPARE(errorOf([] { runTask(tovira::system::ServicesInitializer::initServices()); }),
                 QStringLiteral("Unable to get application documents directory"));
        // The store is the first service to register, so its failure ends start-up with nothing
        // registered at all.
        QVERIFY(ServiceRegistry::instance().registrationOrder().isEmpty());
    }

    void emptyStoreLoadsNothingAndCreatesTheFile()
    {
        QVERIFY(runTask(hive().loadEmails()).isEmpty());
        QVERIFY(QFileInfo::exists(boxPath()));
        // A new box has no header: the file is 0 bytes long until a first record is written.
        QCOMPARE(fileSize(boxPath()), 0);
    }

    void loadingFollowsKeyOrder()
    {
        // "b" is saved before "a", so the order of writing and the order of keys differ. The
        // result must be a, b both from the running box and from the index rebuilt out of the
        // file.
        runTask(hive().saveEmails({makeEmail(QStringLiteral("b"))}));
        runTask(hive().saveEmails({makeEmail(QStringLiteral("a"))}));
        QCOMPARE(idsOf(runTask(hive().loadEmails())), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        reopen();
        QCOMPARE(idsOf(runTask(hive().loadEmails())), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    }

    void savingAStoredIdChangesNothing()
    {
        auto stored = makeEmail(QStringLiteral("x"), QStringLiteral("first"), {QStringLiteral("INBOX"), QStringLiteral("PINNED")});
        runTask(hive().saveEmails({stored}));
        const qint64 size = fileSize(boxPath());
        auto again = makeEmail(QStringLiteral("x"), QStringLiteral("second"), {QStringLiteral("TRASH")});
        runTask(hive().saveEmails({again}));
        // A write appends to the file, so an unchanged size shows that the second save wrote
        // nothing.
        QCOMPARE(fileSize(boxPath()), size);
        const EmailPtr loaded = runTask(hive().getEmail(QStringLiteral("x")));
        // Compares the pointers: the box still hands out the object given to the first save, not a
        // copy and not the later one.
        QCOMPARE(loaded, stored);
        QCOMPARE(loaded->subject(), QStringLiteral("first"));
        QCOMPARE(loaded->tags, (QStringList{QStringLiteral("INBOX"), QStringLiteral("PINNED")}));
        // A token of 0 means that the record is not linked to a box; the message that was passed
        // over must stay that way.
        QCOMPARE(again->boxToken, quint64(0));
    }

    // A batch is written a hundred messages a write: what is stored already and an id met earlier in
    // the batch are left out.
    void aBatchIsWrittenAHundredAWrite()
    {
        runTask(hive().saveEmails({makeEmail(QStringLiteral("x"), QStringLiteral("stored"))}));
        auto log = std::make_shared<WriteLog>();
        hive().store()->addObserver(log);
        runTask(hive().saveEmails({makeEmail(QStringLiteral("x"), QStringLiteral("again")),
                                   makeEmail(QStringLiteral("b"), QStringLiteral("first b")),
                                   makeEmail(QStringLiteral("a")),
                                   makeEmail(QStringLiteral("b"), QStringLiteral("second b"))}));
        // Of the four messages, "x" is stored already and the second "b" repeats an id of the
        // batch, which leaves b and a in one write. They are written in the order given, not in
        // key order.
        QCOMPARE(log->writes, (QList<QStringList>{{QStringLiteral("b"), QStringLiteral("a")}}));
        reopen();
        QCOMPARE(idsOf(runTask(hive().loadEmails())), (QStringList{"a", "b", "x"}));
        QCOMPARE(runTask(hive().getEmail(QStringLiteral("b")))->subject(), QStringLiteral("first b"));
        QCOMPARE(runTask(hive().getEmail(QStringLiteral("x")))->subject(), QStringLiteral("stored"));

        // The reopen above replaced the service and its store, so the log has to be added again.
        hive().store()->addObserver(log);
        log->writes.clear();
        QList<EmailPtr> large;
        // Numbers are padded to three digits, m000 to m249, so that the order of the texts is the
        // order of the numbers.
        for (int n = 0; n < 250; ++n)
            large << makeEmail(QStringLiteral("m%1").arg(n, 3, 10, QLatin1Char('0')));
        runTask(hive().saveEmails(large));
        QList<qsizetype> sizes;
        for (const QStringList &write : std::as_const(log->writes))
            sizes << write.size();
        // 250 new messages make two full writes of 100 and a last one of 50.
        QCOMPARE(sizes, (QList<qsizetype>{100, 100, 50}));
        QCOMPARE(log->writes.last().last(), QStringLiteral("m249"));
        // The 250 new messages and the earlier a, b and x.
        QCOMPARE(runTask(hive().loadEmails()).size(), 253);
    }

    void recordsHandedOutAreLiveInstances()
    {
        runTask(hive().saveEmails({makeEmail(QStringLiteral("a")), makeEmail(QStringLiteral("b"))}));
        // Reopening makes the box decode its own instances, so the identity checked below is not
        // just that of the objects passed to saveEmails.
        reopen();
        const QList<EmailPtr> loaded = runTask(hive().loadEmails());
        QCOMPARE(runTask(hive().getEmail(QStringLiteral("b"))), loaded.at(1));
        // Changed without any call to the service: getEmail must show the new tags at once, since
        // both calls give the same object.
        loaded.at(1)->tags = {QStringLiteral("SPAM")};
        QCOMPARE(runTask(hive().getEmail(QStringLiteral("b")))->tags, QStringList{QStringLiteral("SPAM")});
        QVERIFY(!runTask(hive().getEmail(QStringLiteral("nothing"))));
    }

    void pinTwiceUnpinOnce()
    {
        runTask(hive().saveEmails({makeEmail(QStringLiteral("p"))}));
        runTask(hive().pinEmail(QStringLiteral("p")));
        runTask(hive().pinEmail(QStringLiteral("p")));
        // Pinning adds a tag without looking for one already there, and unpinning takes away a
        // single one. From INBOX, two pins give INBOX, PINNED, PINNED, and one unpin leaves INBOX,
        // PINNED.
        QCOMPARE(runTask(hive().getEmail(QStringLiteral("p")))->tags,
                 (QStringList{QStringLiteral("INBOX"), QStringLiteral("PINNED"), QStringLiteral("PINNED")}));
        runTask(hive().unpinEmail(QStringLiteral("p")));
        QCOMPARE(runTask(hive().getEmail(QStringLiteral("p")))->tags, (QStringList{QStringLiteral("INBOX"), QStringLiteral("PINNED")}));
        reopen();
        QCOMPARE(runTask(hive().getEmail(QStringLiteral("p")))->tags, (QStringList{QStringLiteral("INBOX"), QStringLiteral("PINNED")}));
        runTask(hive().unpinEmail(QStringLiteral("p")));
        runTask(hive().unpinEmail(QStringLiteral("p"))); // nothing left to remove: written unchanged
        QCOMPARE(runTask(hive().getEmail(QStringLiteral("p")))->tags, QStringList{QStringLiteral("INBOX")});
        QVERIFY(errorNotices().isEmpty());
    }

    void trashAndMoveToInbox()
    {
        runTask(hive().saveEmails({makeEmail(QStringLiteral("t"), QString(),
                                             {QStringLiteral("UNREAD"), QStringLiteral("INBOX"), QStringLiteral("PINNED")})}));
        runTask(hive().trashEmail(QStringLiteral("t")));
        // Trashing replaces the whole tag list. UNREAD and PINNED are lost with it, so moving back
        // to the inbox gives INBOX alone and not the earlier tags.
        QCOMPARE(runTask(hive().getEmail(QStringLiteral("t")))->tags, QStringList{QStringLiteral("TRASH")});
        reopen();
        QCOMPARE(runTask(hive().getEmail(QStringLiteral("t")))->tags, QStringList{QStringLiteral("TRASH")});
        runTask(hive().moveToInbox(QStringLiteral("t")));
        QCOMPARE(runTask(hive().getEmail(QStringLiteral("t")))->tags, QStringList{QStringLiteral("INBOX")});
        reopen();
        QCOMPARE(runTask(hive().getEmail(QStringLiteral("t")))->tags, QStringList{QStringLiteral("INBOX")});
    }

    void deleteAndUpdateTags()
    {
        runTask(hive().saveEmails({makeEmail(QStringLiteral("d")), makeEmail(QStringLiteral("u"))}));
        runTask(hive().deleteEmail(QStringLiteral("d")));
        QVERIFY(!runTask(hive().getEmail(QStringLiteral("d"))));
        runTask(hive().updateEmailTag(QStringLiteral("u"), {QStringLiteral("SENT"), QStringLiteral("REPLY")}));
        QCOMPARE(runTask(hive().getEmail(QStringLiteral("u")))->tags, (QStringList{QStringLiteral("SENT"), QStringLiteral("REPLY")}));
        // The deletion and the new tags must both come back from the file: replaying it may not
        // bring "d" back or give "u" its old tags.
        reopen();
        QCOMPARE(idsOf(runTask(hive().loadEmails())), QStringList{QStringLiteral("u")});
        QCOMPARE(runTask(hive().getEmail(QStringLiteral("u")))->tags, (QStringList{QStringLiteral("SENT"), QStringLiteral("REPLY")}));
    }

    void unknownIdShowsEmailNotFound_data()
    {
        // The number picks the case in the switch of the test function, so a new operation needs a
        // row here and a case there with the same number.
        QTest::addColumn<int>("operation");
        QTest::newRow("pinEmail") << 0;
        QTest::newRow("unpinEmail") << 1;
        QTest::newRow("trashEmail") << 2;
        QTest::newRow("moveToInbox") << 3;
        QTest::newRow("deleteEmail") << 4;
        QTest::newRow("updateEmailTag") << 5;
    }

    void unknownIdShowsEmailNotFound()
    {
        QFETCH(int, operation);
        runTask(hive().saveEmails({makeEmail(QStringLiteral("known"))}));
        // Taken after the save has completed, so any later difference comes from the operation
        // under test. The bytes are compared, not just the size, to catch a rewrite of equal
        // length.
        const QByteArray before = readAll(boxPath());
        const QString id = QStringLiteral("unknown");
        switch (operation) {
        case 0: runTask(hive().pinEmail(id)); break;
        case 1: runTask(hive().unpinEmail(id)); break;
        case 2: runTask(hive().trashEmail(id)); break;
        case 3: runTask(hive().moveToInbox(id)); break;
        case 4: runTask(hive().deleteEmail(id)); break;
        case 5: runTask(hive().updateEmailTag(id, {QStringLiteral("X")})); break;
        }
        QCOMPARE(errorNotices(), QStringList{QStringLiteral("Email not found.")});
        QCOMPARE(readAll(boxPath()), before);
        QCOMPARE(idsOf(runTask(hive().loadEmails())), QStringList{QStringLiteral("known")});
    }

    void textReplyIsCompletedThroughTheFetcher()
    {
        QStringList asked;
        hive().setReplyFetcher([&asked](QString id) -> QCoro::Task<EmailPtr> {
            asked << id;
            auto replied = makeEmail(id, QStringLiteral("the answered message"));
            co_return replied;
        });
        auto email = makeEmail(QStringLiteral("r1"));
        email->setReply(QStringLiteral("orig"));
        auto plain = makeEmail(QStringLiteral("r2"));
        runTask(hive().saveEmails({email, plain}));
        // Only "r1" has a text reply, so the fetcher is asked once; "r2" has no reply and causes
        // no fetch.
        QCOMPARE(asked, QStringList{QStringLiteral("orig")});
        // The given record was changed, then stored.
        QVERIFY(std::holds_alternative<EmailPtr>(email->reply()));
        QCOMPARE(std::get<EmailPtr>(email->reply())->id, QStringLiteral("orig"));
        // The new service has no fetcher, so the full reply read below can only come from the
        // stored record.
        reopen();
        const EmailPtr loaded = runTask(hive().getEmail(QStringLiteral("r1")));
        QVERIFY(std::holds_alternative<EmailPtr>(loaded->reply()));
        const EmailPtr replied = std::get<EmailPtr>(loaded->reply());
        QCOMPARE(replied->id, QStringLiteral("orig"));
        QCOMPARE(replied->subject(), QStringLiteral("the answered message"));
        QCOMPARE(replied->boxToken, quint64(0)); // a nested record is not linked
        QVERIFY(runTask(hive().box())->holds(*loaded));
    }

    void replyIsFetchedEvenForAStoredIdAndMayBeNone()
    {
        runTask(hive().saveEmails({makeEmail(QStringLiteral("s"))}));
        hive().setReplyFetcher(&fetchNothing);
        auto again = makeEmail(QStringLiteral("s"));
        again->setReply(QStringLiteral("gone"));
        runTask(hive().saveEmails({again}));
        // The fetch runs before the stored id is passed over, so the given message loses its text
        // reply and has none, although it is never stored. The stored "s" keeps its own state.
        QVERIFY(std::holds_alternative<std::monostate>(again->reply()));
        QVERIFY(std::holds_alternative<std::monostate>(runTask(hive().getEmail(QStringLiteral("s")))->reply()));
    }

    void aLongFetchedReplyChainKeepsTheMailboxReadable()
    {
        // The backend answers the reply fetch with a message whose own chain of replies is as long as
        // a decoded record keeps; under the record that asked, the chain is one longer than that.
        // Stored, it must still read back, with every record stored after it.
        hive().setReplyFetcher([](QString id) -> QCoro::Task<EmailPtr> {
            QJsonObject json;
            // Builds the chain from the inside out: message 200 comes first and has no reply, each
            // later one wraps the one before, and message 0, outermost, bears the id asked for.
            for (int n = 200; n >= 0; --n) {
                QJsonObject message{{QStringLiteral("_id"), n == 0 ? id : QStringLiteral("%1-%2").arg(id).arg(n)},
                                    {QStringLiteral("attachments"), QJsonArray{QJsonObject{{QStringLiteral("filename"), QStringLiteral("f")}}}}};
                if (!json.isEmpty())
                    message.insert(QStringLiteral("reply"), json);
                json = message;
            }
            co_return Email::fromJson(json);
        });
        auto email = makeEmail(QStringLiteral("asks"));
        email->setReply(QStringLiteral("orig"));
        runTask(hive().saveEmails({email, makeEmail(QStringLiteral("next"))}));
        reopen();
        // Appended behind the deep record and read in the second reopen, so a reader that gave up
        // at "asks" would lose "later" as well as "next".
        runTask(hive().saveEmails({makeEmail(QStringLiteral("later"))}));
        reopen();
        QCOMPARE(idsOf(runTask(hive().loadEmails())), (QStringList{QStringLiteral("asks"), QStringLiteral("later"), QStringLiteral("next")}));
        EmailPtr message = runTask(hive().getEmail(QStringLiteral("asks")));
        int depth = 0;
        // The loop holds its own copy of the reply, so the pointer taken from it stays valid while
        // message is replaced. It ends at the first reply that is not a full message.
        for (tovira::email::Reply reply = message->reply(); const EmailPtr *replied = std::get_if<EmailPtr>(&reply); reply = message->reply()) {
            message = *replied;
            ++depth;
        }
        // The stored chain ends where the reader stops, the last message naming the next.
        QCOMPARE(depth, Email::MaxReplyDepth);
        // One step from "asks" reaches orig and two reach orig-1, so after MaxReplyDepth steps the
        // message is numbered one less than the limit, and its text reply names the one with the
        // limit's number.
        QCOMPARE(std::get<QString>(message->reply()), QStringLiteral("orig-%1").arg(Email::MaxReplyDepth));
    }

    void withoutAFetcherATextReplyIsKept()
    {
        auto email = makeEmail(QStringLiteral("k"));
        email->setReply(QStringLiteral("some-id"));
        runTask(hive().saveEmails({email}));
        reopen();
        // With nothing to ask, the id is stored as text and read back as text, not dropped.
        QCOMPARE(std::get<QString>(runTask(hive().getEmail(QStringLiteral("k")))->reply()), QStringLiteral("some-id"));
    }

    void tagChangesDoNotWaitForTheirWrite()
    {
        // While a compaction holds the file, pinEmail completes with its write still pending.
        QList<EmailPtr> emails;
        for (int i = 0; i < 20; ++i) {
            auto email = makeEmail(QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0')));
            // Twenty bodies of 20000 characters give the compaction enough to copy that it is
            // still running when the pin is made.
            email->setTextData(QString(20000, QLatin1Char('z')));
            emails << email;
        }
        runTask(hive().saveEmails(emails));
        auto box = runTask(hive().box());
        // The task starts running when it is created and is awaited only further down, so the pin
        // falls in the middle of it.
        auto compaction = box->compact();
        runTask(hive().pinEmail(QStringLiteral("m03")));
        // Must be checked before the compaction is awaited, as the write can go through once the
        // file is free. The live record shows the tag already.
        QCOMPARE(box->pendingWrites(), 1);
        QVERIFY(runTask(hive().getEmail(QStringLiteral("m03")))->tags.contains(QStringLiteral("PINNED")));
        runTask(std::move(compaction));
        reopen(); // closing waits for the pending write
        QVERIFY(runTask(hive().getEmail(QStringLiteral("m03")))->tags.contains(QStringLiteral("PINNED")));
    }

    void closeOpensFirstWhenNeeded()
    {
        // No earlier call in this test has used the box. Closing must still leave the box file in
        // place and the lock released.
        runTask(hive().close());
        QVERIFY(QFileInfo::exists(boxPath()));
        QVERIFY(!QFileInfo::exists(documents() + QStringLiteral("/emails.lock")));
        // Already closed, so it is dropped here to keep cleanup from closing it a second time.
        m_hive.reset();
    }
};

// Start-up registers the rich-text editor service, whose document needs the fonts of a GUI application.
QTEST_MAIN(TestBoxHiveService)
#include "tst_box_hive_service.moc"
