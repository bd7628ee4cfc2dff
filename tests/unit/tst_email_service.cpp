// The mail service over the in-memory store and a scripted backend: the order store, backend, state
// of every operation, its guards and notices, incoming batches, notifications, sending, the limits on
// attached files and attachment downloads.

#include "AwaitTask.h"
#include "MailTestFixture.h"
#include "domain/email/EmailService.h"
#include "domain/email/MailTags.h"
#include "pages/email/list/GroupedEmailModel.h"

#include <stdexcept>
#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tovira;
using email::Email;
using email::EmailPtr;
using email::EmailService;
using email::PickedFile;

namespace {

// Builds a message in the backend's JSON form. The preview and subject are derived from the id, so
// a test can foretell them: id "b" gives "Preview of b".
QJsonObject emailJson(const QString &id, const QStringList &tags = {QStringLiteral("INBOX")},
                      const QString &from = QStringLiteral("ana@example.org"))
{
    // Every message carries the same received_date, so with these records list order comes from
    // how they were added or from the store, not from the date. A test that needs distinct dates
    // sets them afterwards with setReceivedDate.
    return {
        {QStringLiteral("_id"), id},
        {QStringLiteral("email_preview"), QStringLiteral("Preview of ") + id},
        {QStringLiteral("subject"), QStringLiteral("Subject ") + id},
        {QStringLiteral("received_from"), from},
        {QStringLiteral("received_date"), QStringLiteral("2024-05-01T10:00:00.000Z")},
        {QStringLiteral("tags"), QJsonArray::fromStringList(tags)},
    };
}

// Goes through Email::fromJson rather than filling fields by hand, so a test record has passed the
// same decoding as the JSON used elsewhere in these tests.
EmailPtr record(const QString &id, const QStringList &tags = {QStringLiteral("INBOX")})
{
    return Email::fromJson(emailJson(id, tags));
}

// Keeps order and duplicates, so one QCOMPARE on the result checks which messages are listed, in
// what order and how often.
QStringList ids(const QList<EmailPtr> &emails)
{
    QStringList out;
    for (const EmailPtr &email : emails)
        out << email->id;
    return out;
}

} // namespace

// Each test scripts backend answers under "METHOD /path", runs a service call and then compares
// what the list, the store, the transport's sent requests and the notices hold. A notice is
// compared as one text, its kind first and then its wording, as in "error Email not found.".
class EmailServiceTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<MailTestFixture> m_fx;
    // Watches the service's list model through the whole test. It is declared after the fixture
    // and so would also be destroyed before it, since it refers to a model that the fixture's
    // service provides.
    std::unique_ptr<QAbstractItemModelTester> m_modelTester;

    // A message both stored and listed, as after start-up.
    EmailPtr keep(const QString &id, const QStringList &tags)
    {
        // The pointer handed to the fixture is also the one returned, so a test can select this
        // very record or later check that it was not replaced by another with the same id.
        EmailPtr email = record(id, tags);
        m_fx->keep(email);
        return email;
    }

    // Blocks until the task has finished. QCoro tasks start running when they are created, so a
    // task that is made earlier and passed in later has already reached its first wait by then.
    void run(QCoro::Task<> task) { awaitTask(std::move(task)); }

private slots:
    // Qt Test calls this before each test function and again before each data row, so rows share
    // no list, store, transport or notices.
    void init()
    {
        m_fx = std::make_unique<MailTestFixture>();
        // In QtTest mode a broken model contract, such as row counts that do not fit the announced
        // inserts, is reported as a failure of the running test.
        m_modelTester = std::make_unique<QAbstractItemModelTester>(m_fx->service().emails(),
                                                                   QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    void cleanup()
    {
        // Gives coroutines that a test did not await a moment to finish while the fixture they use
        // still exists.
        QTest::qWait(5); // operations started without waiting
        // The tester goes before the fixture, because it still refers to the list model that
        // disappears with the service.
        m_modelTester.reset();
        m_fx.reset();
    }

    // ---- state ----

    void settersNotifyOnlyOnChange()
    {
        // The second setIsComposeSelected(true) repeats the value and must stay silent, giving one
        // signal for two calls. For the menu, Inbox is already the current value, so only the step
        // to Trash counts, and both menu setters act on the same value.
        QSignalSpy compose(&m_fx->service(), &EmailService::isComposeSelectedChanged);
        QSignalSpy menu(&m_fx->service(), &EmailService::selectedEmailMenuChanged);
        m_fx->service().setIsComposeSelected(true);
        m_fx->service().setIsComposeSelected(true);
        m_fx->service().setSelectedEmailMenu(email::SelectedEmailMenu::Inbox);
        m_fx->service().setSelectedEmailMenuValue(email::SelectedEmailMenu::Trash);
        QCOMPARE(compose.count(), 1);
        QCOMPARE(menu.count(), 1);
        QCOMPARE(m_fx->service().selectedEmailMenu(), email::SelectedEmailMenu::Trash);
    }

    void selectedEmailForViewsCarriesAttachmentsAndReply()
    {
        // The answered message is nested as a whole object under "reply". Other tests put a bare
        // id there, which the service then has to resolve through the backend.
        QJsonObject answered = emailJson(QStringLiteral("r"));
        QJsonObject json = emailJson(QStringLiteral("m"));
        json.insert(QStringLiteral("reply"), answered);
        json.insert(QStringLiteral("attachments"),
                    QJsonArray{QJsonObject{{QStringLiteral("filename"), QStringLiteral("a.pdf")},
                                           {QStringLiteral("mimeType"), QStringLiteral("application/pdf")},
                                           {QStringLiteral("attachmentId"), QStringLiteral("att1")},
                                           {QStringLiteral("size"), 12}}});
        QSignalSpy selected(&m_fx->service(), &EmailService::selectedEmailChanged);
        QSignalSpy changed(&m_fx->service(), &EmailService::changed);
        m_fx->service().updateSelectedEmail(Email::fromJson(json));
        // Selecting must announce the selection at least once; the exact number is left open here,
        // whereas "changed" has to come exactly once.
        QVERIFY(selected.count() >= 1);
        QCOMPARE(changed.count(), 1);

        const QVariantMap view = m_fx->service().selectedEmailForViews();
        QCOMPARE(view.value("id").toString(), QStringLiteral("m"));
        QCOMPARE(view.value("receivedFrom").toString(), QStringLiteral("ana@example.org"));
        QCOMPARE(view.value("tags").toStringList(), QStringList{"INBOX"});
        const QVariantList attachments = view.value("attachments").toList();
        QCOMPARE(attachments.size(), 1);
        QCOMPARE(attachments[0].toMap().value("attachmentId").toString(), QStringLiteral("att1"));
        QCOMPARE(attachments[0].toMap().value("size").toLongLong(), 12);
        QCOMPARE(view.value("reply").toMap().value("id").toString(), QStringLiteral("r"));

        // Email::empty() is how the open message is closed. The views then get an empty id and a
        // null reply, not leftovers of the message shown before.
        m_fx->service().updateSelectedEmail(Email::empty());
        QCOMPARE(m_fx->service().selectedEmailForViews().value("id").toString(), QString());
        QVERIFY(m_fx->service().selectedEmailForViews().value("reply").isNull());
    }

    // ---- start ----

    void loadEmailsFromAnEmptyStoreChangesNothing()
    {
        // With nothing stored, the load must still end with the loading flag down, but it has no
        // news to announce, so "changed" stays silent.
        QSignalSpy changed(&m_fx->service(), &EmailService::changed);
        run(m_fx->service().loadEmails());
        QVERIFY(!m_fx->service().isLoading());
        QCOMPARE(m_fx->service().emails()->count(), 0);
        QCOMPARE(changed.count(), 0);
    }

    void loadEmailsKeepsTheObservableOrder()
    {
        // Stored as b and then a, but listed below as a, b, so the order is taken from the store
        // and not from the order of insertion.
        m_fx->store().put(record(QStringLiteral("b")));
        m_fx->store().put(record(QStringLiteral("a")));
        QStringList events;
        // The lambdas read the service at the moment of each signal. "list 2" therefore shows that
        // both rows were in place when the reset was announced, and "loaded" that the flag had
        // already dropped when its signal came.
        connect(&m_fx->service(), &EmailService::isLoadingChanged, this,
                [&] { events << (m_fx->service().isLoading() ? "loading" : "loaded"); });
        connect(m_fx->service().emails(), &QAbstractItemModel::modelReset, this,
                [&] { events << QStringLiteral("list %1").arg(m_fx->service().emails()->count()); });
        connect(&m_fx->service(), &EmailService::changed, this, [&] { events << "changed"; });
        run(m_fx->service().loadEmails());
        // One reset fills the whole list while loading is still on, then the flag drops, and
        // "changed" comes last. A view that reacts to "changed" thus finds the list complete and
        // the loading state over.
        QCOMPARE(events, (QStringList{"loading", "list 2", "loaded", "changed"}));
        QCOMPARE(ids(m_fx->service().emails()->emails()), (QStringList{"a", "b"})); // the store's order
        // The list holds the store's own records.
        QCOMPARE(m_fx->service().emails()->at(0).get(), m_fx->store().stored("a").get());
    }

    void registrationLoadsAndWiresTheNotificationClick()
    {
        m_fx->store().put(record(QStringLiteral("a")));
        // There is no task to await here, so the effects of the load are polled for.
        m_fx->service().onInit();
        QVERIFY(QTest::qWaitFor([&] { return m_fx->service().emails()->count() == 1; }));
        // The handler is checked before the test calls it, so a missing registration fails here
        // with a clear message.
        QVERIFY(m_fx->platform().notifications.onClick);
        m_fx->platform().notifications.onClick(QStringLiteral("a"));
        QVERIFY(QTest::qWaitFor([&] { return m_fx->service().selectedEmailId() == QStringLiteral("a"); }));
    }

    // ---- opening ----

    void openingAnUnreadStoredMessageMarksItReadOnce()
    {
        const EmailPtr email = keep(QStringLiteral("a"), {"UNREAD", "INBOX"});
        // The answer holds IMPORTANT, which the message did not have. The tags expected below can
        // therefore only come from the answer, not from striking UNREAD out locally.
        m_fx->transport().answers.insert("PUT /email/a/remove-tag", ScriptedTransport::json(200, R"({"tags":["INBOX","IMPORTANT"]})"));
        QSignalSpy changed(&m_fx->service(), &EmailService::changed);

        run(m_fx->service().getEmail(QStringLiteral("a")));
        QCOMPARE(m_fx->transport().sent, QStringList{"PUT /email/a/remove-tag"});
        QCOMPARE(QJsonDocument::fromJson(*m_fx->transport().requests[0].body).object(),
                 (QJsonObject{{QStringLiteral("tag"), QStringLiteral("UNREAD")}}));
        QCOMPARE(m_fx->service().selectedEmailId(), QStringLiteral("a"));
        // The store and the list must agree after the change; if only one were updated, the
        // message would be read in one place and unread in the other.
        QCOMPARE(m_fx->store().stored("a")->tags, (QStringList{"INBOX", "IMPORTANT"}));
        QCOMPARE(m_fx->service().emails()->findById("a")->tags, (QStringList{"INBOX", "IMPORTANT"}));
        QCOMPARE(changed.count(), 1);

        // UNREAD is gone after the first opening, so the second opening has nothing to ask the
        // backend and the request count stays at 1.
        run(m_fx->service().getEmail(QStringLiteral("a")));
        QCOMPARE(m_fx->transport().sent.size(), 1);
        QVERIFY(m_fx->notices().isEmpty());
    }

    void aFailedRemoveTagLeavesTheMessageUnread()
    {
        keep(QStringLiteral("a"), {"UNREAD", "INBOX"});
        // A failed call must not keep the user from reading: the message opens all the same, but
        // it keeps UNREAD in the store and "changed" is not raised.
        m_fx->transport().answers.insert("PUT /email/a/remove-tag", ScriptedTransport::json(500, R"({"message":"down"})"));
        QSignalSpy changed(&m_fx->service(), &EmailService::changed);
        run(m_fx->service().getEmail(QStringLiteral("a")));
        QCOMPARE(m_fx->service().selectedEmailId(), QStringLiteral("a"));
        QCOMPARE(m_fx->store().stored("a")->tags, (QStringList{"UNREAD", "INBOX"}));
        QCOMPARE(changed.count(), 0);

        // The second opening finds UNREAD still there, sends the request once more, and this time
        // takes over the tags from the answer.
        m_fx->transport().answers.remove("PUT /email/a/remove-tag");
        m_fx->transport().answers.insert("PUT /email/a/remove-tag", ScriptedTransport::json(200, R"({"tags":["INBOX"]})"));
        run(m_fx->service().getEmail(QStringLiteral("a")));
        QCOMPARE(m_fx->transport().sent.size(), 2); // the next opening asks again
        QCOMPARE(m_fx->store().stored("a")->tags, QStringList{"INBOX"});
    }

    // A remove-tag answer that does not carry a "tags" list of texts must not wipe the tags: the
    // message would leave every folder and lose PINNED for good.
    void aRemoveTagAnswerWithoutTagsKeepsThem_data()
    {
        // Every row has a successful status, so the call itself does not count as failed; what is
        // tested is the shape of the body.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("204 without a body") << 204 << QByteArray();
        QTest::newRow("a text") << 200 << QByteArray(R"("OK")");
        QTest::newRow("a bare array") << 200 << QByteArray(R"(["INBOX"])");
        QTest::newRow("an object without tags") << 200 << QByteArray(R"({"ok":true})");
        QTest::newRow("tags is a text") << 200 << QByteArray(R"({"tags":"INBOX"})");
        // One element of the wrong type rejects the whole list. Keeping the readable part would
        // give INBOX alone and silently drop PINNED.
        QTest::newRow("tags holds numbers") << 200 << QByteArray(R"({"tags":["INBOX",7]})");
        QTest::newRow("tags is null") << 200 << QByteArray(R"({"tags":null})");
    }

    void aRemoveTagAnswerWithoutTagsKeepsThem()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        keep(QStringLiteral("a"), {"UNREAD", "INBOX", "PINNED"});
        m_fx->transport().answers.insert("PUT /email/a/remove-tag", ScriptedTransport::json(status, body));
        run(m_fx->service().getEmail(QStringLiteral("a")));
        QCOMPARE(m_fx->service().selectedEmailId(), QStringLiteral("a"));
        const QStringList before{"UNREAD", "INBOX", "PINNED"};
        QCOMPARE(m_fx->store().stored("a")->tags, before);
        QCOMPARE(m_fx->service().emails()->findById("a")->tags, before);
        // Looks for the call itself as well as its result. Writing the old tags back would leave
        // the comparisons above satisfied, but it would show up here as a store call that begins
        // with "tags".
        for (const QString &call : std::as_const(m_fx->store().calls))
            QVERIFY2(!call.startsWith(QStringLiteral("tags")), qPrintable(call));
    }

    void anEmptyTagsListIsAnAnswer()
    {
        // The counterpart to the rows above: an empty list is well formed, so it is obeyed and the
        // message ends up with no tags, while a null or missing list changes nothing.
        keep(QStringLiteral("a"), {"UNREAD"});
        m_fx->transport().answers.insert("PUT /email/a/remove-tag", ScriptedTransport::json(200, R"({"tags":[]})"));
        run(m_fx->service().getEmail(QStringLiteral("a")));
        QCOMPARE(m_fx->store().stored("a")->tags, QStringList());
    }

    void openingAMessageNobodyHasShowsNotFound()
    {
        // With another message already open, the failed lookup must give a notice and leave that
        // message on screen instead of clearing it.
        m_fx->service().updateSelectedEmail(record(QStringLiteral("open")));
        m_fx->transport().answers.insert("GET /email/x", ScriptedTransport::json(404, R"({"message":"Not found"})"));
        run(m_fx->service().getEmail(QStringLiteral("x")));
        QCOMPARE(m_fx->notices(), QStringList{"error Email not found."});
        QCOMPARE(m_fx->service().selectedEmailId(), QStringLiteral("open"));
    }

    // A stored message whose details the store cannot read back is not opened, in either way of
    // opening: the user hears why, and the open message stays as it was, never shown without its body.
    void openingAMessageTheStoreCannotReadKeepsTheOpenOne()
    {
        // A details source that fails on every read. Its parameters are unnamed and ignored, so
        // the position and length passed to keepDetailsIn below have no influence on the outcome.
        struct Unreadable final : email::EmailDetailsSource
        {
            email::EmailDetailsPtr readDetails(const QString &id, qint64, quint32) const override
            {
                throw std::runtime_error("the frame of " + id.toStdString() + " does not check out");
            }
        };
        // Selected first, so both attempts below have an open message that they could wrongly
        // replace.
        m_fx->service().updateSelectedEmail(record(QStringLiteral("open")));
        const EmailPtr broken = record(QStringLiteral("broken"));
        broken->keepDetailsIn(std::make_shared<Unreadable>(), 0, 64);
        m_fx->store().put(broken);

        const QStringList notice{"error This message could not be read from the local store: its stored copy was changed or damaged."};
        // The first way of opening: the record is handed over directly, without a lookup by id.
        // The failed read must surface as a notice here, not as an exception out of this call.
        m_fx->service().updateSelectedEmail(broken);
        QCOMPARE(m_fx->notices(), notice);
        QCOMPARE(m_fx->service().selectedEmailId(), QStringLiteral("open"));

        // Cleared so that the second way of opening, by id through getEmail, has to raise its own
        // notice; otherwise the first one would satisfy the comparison.
        m_fx->notices().clear();
        run(m_fx->service().getEmail(QStringLiteral("broken")));
        QCOMPARE(m_fx->notices(), notice);
        QCOMPARE(m_fx->service().selectedEmailId(), QStringLiteral("open"));
        QCOMPARE(m_fx->service().selectedEmailForViews().value(QStringLiteral("id")).toString(), QStringLiteral("open"));
    }

    void openingAnUnreadMessageOnlyTheBackendHas()
    {
        // Gives the list a row of its own, which shows below that opening a message from the
        // backend does not add it to the list.
        keep(QStringLiteral("other"), {"INBOX"});
        QJsonObject json = emailJson(QStringLiteral("b"), {"UNREAD", "INBOX"});
        m_fx->transport().answers.insert("GET /email/b", ScriptedTransport::json(200, QJsonDocument(json).toJson()));
        m_fx->transport().answers.insert("PUT /email/b/remove-tag", ScriptedTransport::json(200, R"({"tags":["INBOX"]})"));
        QSignalSpy changed(&m_fx->service(), &EmailService::changed);

        run(m_fx->service().getEmail(QStringLiteral("b")));
        // The message is fetched first, and only then is UNREAD taken off at the backend. It is
        // shown although the store, which has no such message, cannot save the new tags, and since
        // nothing local changed, "changed" stays silent.
        QCOMPARE(m_fx->transport().sent, (QStringList{"GET /email/b", "PUT /email/b/remove-tag"}));
        QCOMPARE(m_fx->service().selectedEmailId(), QStringLiteral("b"));
        QCOMPARE(m_fx->notices(), QStringList{"error Email not found."}); // from the store, asked to save the tags
        QCOMPARE(ids(m_fx->service().emails()->emails()), QStringList{"other"});
        QCOMPARE(changed.count(), 0);
    }

    void aMalformedBackendMessageIsNone()
    {
        // The status is 200 in both cases, but first the id is a number and then the body is an
        // array. Both give a null pointer rather than an exception, so callers have to test the
        // result.
        m_fx->transport().answers.insert("GET /email/b", ScriptedTransport::json(200, R"({"_id": 5})"));
        QCOMPARE(awaitTask(m_fx->service().getEmailFromApi(QStringLiteral("b"))), EmailPtr());
        m_fx->transport().answers.insert("GET /email/b", ScriptedTransport::json(200, R"([1,2])"));
        QCOMPARE(awaitTask(m_fx->service().getEmailFromApi(QStringLiteral("b"))), EmailPtr());
    }

    // Two openings in flight: the one the user made last stays on screen, whichever finishes last.
    // The overtaken message, never shown, is not marked read either.
    void theLastOpeningWins_data()
    {
        QTest::addColumn<bool>("byReplyLink"); // the later choice is the reply link, not a row
        QTest::newRow("a later row") << false;
        QTest::newRow("the reply link") << true;
    }

    void theLastOpeningWins()
    {
        QFETCH(bool, byReplyLink);
        // The message b is stored and already read, so opening it needs no request. The message a
        // is known only to the backend, which leaves its opening waiting while b is chosen.
        keep(QStringLiteral("b"), {"INBOX"});
        m_fx->transport().answers.insert("GET /email/a", ScriptedTransport::json(
                                                        200, QJsonDocument(emailJson("a", {"UNREAD", "INBOX"})).toJson()));
        // The task is not awaited yet, but it is already running up to its first wait, so this
        // opening counts as the earlier one.
        QCoro::Task<> first = m_fx->service().getEmail(QStringLiteral("a")); // waits for the backend
        if (byReplyLink)
            m_fx->service().updateSelectedEmail(record(QStringLiteral("b")));
        else
            run(m_fx->service().getEmail(QStringLiteral("b")));
        QCOMPARE(m_fx->service().selectedEmailId(), QStringLiteral("b"));
        // Lets the overtaken opening finish. Its message arrives with UNREAD set, yet it must
        // neither replace b nor send the remove-tag request.
        run(std::move(first));
        QCOMPARE(m_fx->service().selectedEmailId(), QStringLiteral("b"));
        QVERIFY(!m_fx->transport().sent.contains(QStringLiteral("PUT /email/a/remove-tag")));

        // Opening a again without a rival shows that its scripted answer was usable and that
        // having been overtaken once does not block the message later.
        run(m_fx->service().getEmail(QStringLiteral("a"))); // opened on its own, it shows
        QCOMPARE(m_fx->service().selectedEmailId(), QStringLiteral("a"));
    }

    // ---- tag and folder operations ----

    void tagOperations_data()
    {
        // The message is listed, stored and open before each operation. A row then gives the tags
        // expected afterwards, the calls that should reach the store and the backend, the notices,
        // and whether the message is still open.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<bool>("backendFails");
        QTest::addColumn<QStringList>("after");     // in the list and in the store
        QTest::addColumn<QStringList>("storeCalls"); // after the initial setup
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QStringList>("notices");
        QTest::addColumn<bool>("closesOpenMessage");

        // Needed as a typed value, since a bare {} cannot be streamed into a QStringList column.
        const QStringList none;
        QTest::newRow("pin") << "pin" << QStringList{"INBOX"} << false << QStringList{"INBOX", "PINNED"}
                             << QStringList{"pin a"} << QStringList{"PUT /email/pin/a"} << none << false;
        // The local change stands when the backend fails: the tags are the same as in the row
        // above, nothing is rolled back and no notice is raised.
        QTest::newRow("pin, backend down") << "pin" << QStringList{"INBOX"} << true << QStringList{"INBOX", "PINNED"}
                                           << QStringList{"pin a"} << QStringList{"PUT /email/pin/a"} << none << false;
        // The guard looks at the tags first, so a refused pin reaches neither the store nor the
        // backend and leaves only the notice.
        QTest::newRow("pin pinned") << "pin" << QStringList{"INBOX", "PINNED"} << false << QStringList{"INBOX", "PINNED"}
                                    << none << none << QStringList{"error Email already pinned."} << false;
        QTest::newRow("unpin") << "unpin" << QStringList{"PINNED", "INBOX"} << false << QStringList{"INBOX"}
                               << QStringList{"unpin a"} << QStringList{"PUT /email/unpin/a"} << none << false;
        QTest::newRow("unpin unpinned") << "unpin" << QStringList{"INBOX"} << false << QStringList{"INBOX"} << none
                                        << none << QStringList{"error Email is not pinned."} << false;
        // Moving to the trash replaces the whole tag list instead of adding to it: UNREAD, INBOX
        // and PINNED all go, and TRASH alone remains. It also closes the open message.
        QTest::newRow("trash pinned unread") << "trash" << QStringList{"UNREAD", "INBOX", "PINNED"} << false
                                             << QStringList{"TRASH"} << QStringList{"trash a"}
                                             << QStringList{"PUT /email/trash/a"} << none << true;
        QTest::newRow("trash, backend down") << "trash" << QStringList{"INBOX"} << true << QStringList{"TRASH"}
                                             << QStringList{"trash a"} << QStringList{"PUT /email/trash/a"} << none << true;
        QTest::newRow("trash trashed") << "trash" << QStringList{"TRASH"} << false << QStringList{"TRASH"} << none
                                       << none << QStringList{"error Email already in trash."} << false;
        // The way back replaces the list in the same manner, so UNREAD does not return with the
        // message.
        QTest::newRow("to inbox") << "inbox" << QStringList{"TRASH", "UNREAD"} << false << QStringList{"INBOX"}
                                  << QStringList{"inbox a"} << QStringList{"PUT /email/move/inbox/a"} << none << true;
        // Unlike pinning or trashing twice, this is ignored without a notice, and the message
        // stays open with PINNED kept.
        QTest::newRow("to inbox, already there") << "inbox" << QStringList{"INBOX", "PINNED"} << false
                                                 << QStringList{"INBOX", "PINNED"} << none << none << none << false;
    }

    void tagOperations()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, before);
        QFETCH(bool, backendFails);
        QFETCH(QStringList, after);
        QFETCH(QStringList, storeCalls);
        QFETCH(QStringList, requests);
        QFETCH(QStringList, notices);
        QFETCH(bool, closesOpenMessage);

        const EmailPtr email = keep(QStringLiteral("a"), before);
        m_fx->service().updateSelectedEmail(email);
        // The failing answers are keyed by the very requests the row expects, so the failure hits
        // the call under test.
        if (backendFails) {
            for (const QString &request : requests)
                m_fx->transport().answers.insert(request, ScriptedTransport::json(503, R"({"message":"down"})"));
        }
        // Drops whatever the setup recorded, so that storeCalls describes the operation alone.
        m_fx->store().calls.clear();
        QSignalSpy changed(&m_fx->service(), &EmailService::changed);

        const QString id = QStringLiteral("a");
        // Any other name falls through to moveToInbox, so a new operation in the data needs its
        // own branch here.
        if (operation == "pin")
            run(m_fx->service().pinEmail(id));
        else if (operation == "unpin")
            run(m_fx->service().unpinEmail(id));
        else if (operation == "trash")
            run(m_fx->service().trashEmail(id));
        else
            run(m_fx->service().moveToInbox(id));

        QCOMPARE(m_fx->service().emails()->findById(id)->tags, after);
        QCOMPARE(m_fx->store().stored(id)->tags, after);
        QCOMPARE(m_fx->store().calls, storeCalls);
        QCOMPARE(m_fx->transport().sent, requests);
        QCOMPARE(m_fx->notices(), notices);
        QCOMPARE(m_fx->service().selectedEmailId(), closesOpenMessage ? QString() : id);
        // An operation that passes its guard raises "changed" once, even when the backend then
        // fails; one that is refused or ignored raises none.
        QCOMPARE(changed.count(), storeCalls.isEmpty() ? 0 : 1);
    }

    // With the message list attached, every operation changes only the rows of its messages: no
    // rebuild of the list, no refresh of rows that did not change, and closing the open message
    // touches no row at all.
    void everyOperationTouchesOnlyItsRows_data()
    {
        QTest::addColumn<QString>("operation");
        // The four kinds of signal are added up, so a row fixes the total and not the mix.
        QTest::addColumn<int>("rowSignals"); // refreshes, inserts, removals and moves of the list
        QTest::newRow("pin") << "pin" << 2;    // moved to the top, then refreshed
        QTest::newRow("unpin") << "unpin" << 2;
        QTest::newRow("trash") << "trash" << 1;
        // Taking UNREAD off alters what the row shows, which costs one refresh. Opening a message
        // that is already read alters nothing in the list and must cost none.
        QTest::newRow("open unread") << "open unread" << 1;
        QTest::newRow("open read") << "open read" << 0;
        QTest::newRow("close the open message") << "close" << 0;
        QTest::newRow("new mail") << "new mail" << 1; // two neighbours in one run
    }

    void everyOperationTouchesOnlyItsRows()
    {
        QFETCH(QString, operation);
        QFETCH(int, rowSignals);
        // Every third message is unread, starting with m0, so m3 is unread while m1, m2 and m20
        // are read. Each message is an hour older than the one before: m0 is at 10:00 on 1 May and
        // m39 at 19:00 on 29 April, so the list spans several days.
        for (int i = 0; i < 40; ++i) {
            const EmailPtr email = record(QStringLiteral("m%1").arg(i), i % 3 ? QStringList{"INBOX"} : QStringList{"INBOX", "UNREAD"});
            email->setReceivedDate(QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC).addSecs(-3600 * i).toString(Qt::ISODate));
            m_fx->keep(email);
        }
        keep(QStringLiteral("pinned"), {"INBOX", "PINNED"});
        m_fx->transport().answers.insert("PUT /email/m3/remove-tag", ScriptedTransport::json(200, R"({"tags":["INBOX"]})"));
        // Opens a read message before the spies exist. The operations below then run with another
        // message open, and "close" has something to close.
        run(m_fx->service().getEmail(QStringLiteral("m1")));

        pages::GroupedEmailModel list;
        // The source is attached before the spies are created, so building the rows is not
        // counted.
        list.setSource(m_fx->service().emails());
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
        QSignalSpy refreshed(&list, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&list, &QAbstractItemModel::rowsMoved);

        EmailService &service = m_fx->service();
        if (operation == "pin")
            run(service.pinEmail(QStringLiteral("m20")));
        else if (operation == "unpin")
            run(service.unpinEmail(QStringLiteral("pinned")));
        else if (operation == "trash")
            run(service.trashEmail(QStringLiteral("m20")));
        else if (operation == "open unread")
            run(service.getEmail(QStringLiteral("m3")));
        else if (operation == "open read")
            run(service.getEmail(QStringLiteral("m2")));
        else if (operation == "close")
            service.updateSelectedEmail(Email::empty());
        else
            run(service.saveIncomingEmails(QJsonArray{emailJson(QStringLiteral("n1")), emailJson(QStringLiteral("n2"))}));

        QCOMPARE(resets.count(), 0);
        // The two arguments are the first and last index of a refresh. They must be on the same
        // row, because refreshing the whole list in one signal would fit the count below and still
        // repaint every row.
        for (const QList<QVariant> &signal : std::as_const(refreshed))
            QCOMPARE(signal.at(0).toModelIndex().row(), signal.at(1).toModelIndex().row());
        QCOMPARE(refreshed.count() + inserted.count() + removed.count() + moved.count(), rowSignals);
    }

    void operationsOnAnUnlistedIdDoNothing_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("pin") << "pin";
        QTest::newRow("unpin") << "unpin";
        QTest::newRow("trash") << "trash";
        QTest::newRow("inbox") << "inbox";
    }

    void operationsOnAnUnlistedIdDoNothing()
    {
        QFETCH(QString, operation);
        // The tags would give every operation something to do or to refuse: it is pinned and in
        // the trash. Silence everywhere thus shows that the service looks in the list first and
        // stops there, even for a message the store has.
        m_fx->store().put(record(QStringLiteral("stored-only"), {"PINNED", "TRASH"}));
        const QString id = QStringLiteral("stored-only");
        if (operation == "pin")
            run(m_fx->service().pinEmail(id));
        else if (operation == "unpin")
            run(m_fx->service().unpinEmail(id));
        else if (operation == "trash")
            run(m_fx->service().trashEmail(id));
        else
            run(m_fx->service().moveToInbox(id));
        QVERIFY(m_fx->store().calls.isEmpty());
        QVERIFY(m_fx->transport().sent.isEmpty());
        QVERIFY(m_fx->notices().isEmpty());
    }

    void deleteEmail_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("backendStatus");
        QTest::addColumn<QStringList>("notices");
        // The wording does not depend on the backend: a stored message is reported as deleted
        // whether the backend answers 200 or 500.
        QTest::newRow("stored") << true << 200 << QStringList{"success Email deleted successfully."};
        QTest::newRow("backend down") << true << 500 << QStringList{"success Email deleted successfully."};
        QTest::newRow("not stored") << false << 200
                                    << QStringList{"error Email not found.", "success Email deleted successfully."};
    }

    void deleteEmail()
    {
        QFETCH(bool, stored);
        QFETCH(int, backendStatus);
        QFETCH(QStringList, notices);
        const EmailPtr email = record(QStringLiteral("a"));
        // Without this the message is only listed. The store then reports that it has no such
        // message, but the deletion goes on and ends with the success notice, hence two notices in
        // that row.
        if (stored)
            m_fx->store().put(email);
        // Listed twice: a delete takes every row of the message.
        m_fx->service().emails()->append({email, record(QStringLiteral("b")), record(QStringLiteral("a"))});
        m_fx->service().updateSelectedEmail(email);
        m_fx->transport().answers.insert("DELETE /email/delete/a", ScriptedTransport::json(backendStatus, "{}"));

        run(m_fx->service().deleteEmail(QStringLiteral("a")));
        // Both rows with id "a" go although they are separate records, so rows are matched by id
        // and not by pointer.
        QCOMPARE(ids(m_fx->service().emails()->emails()), QStringList{"b"});
        QVERIFY(!m_fx->store().stored("a"));
        QCOMPARE(m_fx->transport().sent, QStringList{"DELETE /email/delete/a"});
        // The deleted message was the open one, so the selection must be cleared; otherwise the
        // views would go on showing a message that no longer exists.
        QCOMPARE(m_fx->service().selectedEmailId(), QString());
        QCOMPARE(m_fx->notices(), notices);
    }

    // Two operations on one message started together run one after the other, so the second sees
    // what the first did.
    void overlappingOperationsOnOneMessageQueue_data()
    {
        QTest::addColumn<QStringList>("operations");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QStringList>("notices");
        QTest::addColumn<QStringList>("after");
        // The second pin waits for the first, finds PINNED and is refused, so one request goes
        // out. Had both looked at the tags at once, two requests would have gone out and no notice
        // would have come.
        QTest::newRow("pin twice") << QStringList{"pin", "pin"} << QStringList{"PUT /email/pin/a"}
                                   << QStringList{"error Email already pinned."} << QStringList{"INBOX", "PINNED"};
        QTest::newRow("pin then trash") << QStringList{"pin", "trash"}
                                        << QStringList{"PUT /email/pin/a", "PUT /email/trash/a"} << QStringList{}
                                        << QStringList{"TRASH"};
        QTest::newRow("trash twice") << QStringList{"trash", "trash"} << QStringList{"PUT /email/trash/a"}
                                     << QStringList{"error Email already in trash."} << QStringList{"TRASH"};
        // Each step passes its guard only if the step before it has taken effect: unpin needs
        // PINNED to be there, and the last pin needs it to be gone. Three requests in this order
        // prove the queue.
        QTest::newRow("pin, unpin, pin") << QStringList{"pin", "unpin", "pin"}
                                         << QStringList{"PUT /email/pin/a", "PUT /email/unpin/a", "PUT /email/pin/a"}
                                         << QStringList{} << QStringList{"INBOX", "PINNED"};
    }

    void overlappingOperationsOnOneMessageQueue()
    {
        QFETCH(QStringList, operations);
        QFETCH(QStringList, requests);
        QFETCH(QStringList, notices);
        QFETCH(QStringList, after);
        keep(QStringLiteral("a"), {"INBOX"});
        keep(QStringLiteral("b"), {"INBOX"});
        const QString id = QStringLiteral("a");
        // These calls start the operation and return nothing to await, so all of them are under
        // way or queued before the first one is waited for.
        for (const QString &operation : operations) {
            if (operation == "pin")
                m_fx->service().pin(id);
            else if (operation == "unpin")
                m_fx->service().unpin(id);
            else
                m_fx->service().trash(id);
        }
        // Another message is not held up by the line of the first.
        run(m_fx->service().pinEmail(QStringLiteral("b")));
        QVERIFY(m_fx->transport().sent.contains("PUT /email/pin/b"));
        // The row's own requests plus the one for b. For "pin, unpin, pin" that makes 3 + 1 = 4.
        QVERIFY(QTest::qWaitFor([&] { return m_fx->transport().sent.size() == requests.size() + 1; }));
        // A refused operation sends no request, so the count above cannot tell when it is over.
        // The extra wait lets its notice arrive and would also bring a surplus request to light.
        QTest::qWait(20);
        // Where the request for b falls among the others is not fixed, so it is taken out before
        // the order is compared.
        m_fx->transport().sent.removeAll("PUT /email/pin/b");
        QCOMPARE(m_fx->transport().sent, requests);
        QCOMPARE(m_fx->notices(), notices);
        QCOMPARE(m_fx->store().stored(id)->tags, after);
    }

    // ---- incoming mail ----

    void newMailIsNotifiedAndAppendedNewestFirst()
    {
        keep(QStringLiteral("old"), {"INBOX"});
        // Raised by hand to show that a batch with new messages takes the loading flag down.
        m_fx->service().setIsLoading(true);
        QSignalSpy changed(&m_fx->service(), &EmailService::changed);
        run(m_fx->service().saveIncomingEmails(
            QJsonArray{emailJson("a"), emailJson("b"), emailJson("old"), emailJson("c", {"INBOX"}, QString())}));

        // From the batch a, b, old, c the known "old" is dropped, the rest is reversed to c, b, a
        // and added after the rows already there. Notifications and the store's save follow the
        // same order.
        QCOMPARE(ids(m_fx->service().emails()->emails()), (QStringList{"old", "c", "b", "a"}));
        QStringList notified;
        for (const auto &shown : m_fx->platform().notifications.shown)
            notified << shown.id;
        QCOMPARE(notified, (QStringList{"c", "b", "a"}));
        QCOMPARE(m_fx->platform().notifications.shown[0].title, QStringLiteral("Tovira - ")); // no sender
        QCOMPARE(m_fx->platform().notifications.shown[1].title, QStringLiteral("Tovira - ana@example.org"));
        // The blanks and the line break around the preview are part of the text as it is built, so
        // the comparison is exact on purpose.
        QCOMPARE(m_fx->platform().notifications.shown[1].body, QStringLiteral("          Preview of b\n        "));
        // The whole batch goes to the store in one save, not in one call for each message.
        QCOMPARE(m_fx->store().calls.last(), QStringLiteral("save c,b,a"));
        // The list and the store must share one record. With separate copies, a later tag change
        // in one would not show in the other.
        QCOMPARE(m_fx->service().emails()->at(1).get(), m_fx->store().stored("c").get());
        QVERIFY(!m_fx->service().isLoading());
        QCOMPARE(changed.count(), 1);
    }

    // New mail does not touch the open message: its views (the attachment cards among them) are not
    // rebuilt, and of the list only the new rows are announced. A change to the open message itself
    // is announced.
    void newMailLeavesTheOpenMessageAlone()
    {
        const EmailPtr open = keep(QStringLiteral("open"), {"INBOX", "UNREAD"});
        keep(QStringLiteral("other"), {"INBOX"});
        m_fx->service().updateSelectedEmail(open);
        QSignalSpy selected(&m_fx->service(), &EmailService::selectedEmailChanged);
        QSignalSpy rows(m_fx->service().emails(), &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(m_fx->service().emails(), &QAbstractItemModel::rowsInserted);
        run(m_fx->service().saveIncomingEmails(QJsonArray{emailJson("a"), emailJson("b")}));
        // Two messages, but a single insert that covers both rows.
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(rows.count(), 0);
        QCOMPARE(selected.count(), 0);

        run(m_fx->service().pinEmail(QStringLiteral("other")));
        QCOMPARE(selected.count(), 0);
        QCOMPARE(rows.count(), 1);
        // Row 1 is "other", behind "open" in row 0. In the service's own list pinning refreshes
        // the row where it is; moving it to the top is left to the grouped list for the page.
        QCOMPARE(rows.first().at(0).toModelIndex().row(), 1);

        // Now the change concerns the open message itself, so the selection is announced, once.
        run(m_fx->service().pinEmail(QStringLiteral("open")));
        QCOMPARE(selected.count(), 1);
    }

    // A large batch raises one summary instead of a notification per message; its click only
    // brings the window up.
    void manyNewMessagesRaiseOneSummary_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("shown");
        // These two rows sit on both sides of the limit: exactly the limit still gives one
        // notification per message, and one more collapses them all into a single summary.
        QTest::newRow("a handful") << EmailService::maxNotificationsPerBatch << EmailService::maxNotificationsPerBatch;
        QTest::newRow("one more") << EmailService::maxNotificationsPerBatch + 1 << 1;
        QTest::newRow("5,000") << 5000 << 1;
    }

    void manyNewMessagesRaiseOneSummary()
    {
        QFETCH(int, count);
        QFETCH(int, shown);
        QJsonArray batch;
        for (int i = 0; i < count; ++i)
            batch.append(emailJson(QStringLiteral("m%1").arg(i)));
        run(m_fx->service().saveIncomingEmails(batch));
        // Only the notifications are condensed; every message is still listed.
        QCOMPARE(m_fx->service().emails()->count(), count);
        QCOMPARE(int(m_fx->platform().notifications.shown.size()), shown);
        // With one notification per message there is no summary to examine, so the rest applies
        // only to the rows expecting a single one.
        if (shown != 1)
            return;
        const auto &summary = m_fx->platform().notifications.shown[0];
        QCOMPARE(summary.body, QStringLiteral("%1 new messages").arg(count));
        // The summary stands for no particular message, and its empty id is what tells the click
        // handler to open nothing.
        QCOMPARE(summary.id, QString());
        m_fx->service().setIsComposeSelected(true);
        m_fx->service().onNotificationClicked(summary.id);
        QCOMPARE(m_fx->platform().windowControl.calls, (QStringList{"show", "focus"}));
        QVERIFY(m_fx->service().isComposeSelected()); // nothing to open, the message being written stays
        // An opening started by the click would run on its own and could end in a notice, so the
        // test waits a little before it looks.
        QTest::qWait(10);
        QVERIFY(m_fx->notices().isEmpty());
    }

    // A right-to-left override in a sender or preview cannot turn the title around.
    void notificationTextsAreIsolated()
    {
        // U+202E makes the letters after it display from right to left, so "gnp.exe" would be read
        // as "exe.png". The character must be gone from both the title and the body.
        const QString spoof = QStringLiteral("\u202Egnp.exe");
        QJsonObject json = emailJson("a", {"INBOX"}, spoof);
        json.insert(QStringLiteral("email_preview"), spoof);
        run(m_fx->service().saveIncomingEmails(QJsonArray{json}));
        const auto &shown = m_fx->platform().notifications.shown.at(0);
        QCOMPARE(shown.title, QStringLiteral("Tovira - gnp.exe"));
        QCOMPARE(shown.body, QStringLiteral("          gnp.exe\n        "));
        QJsonObject hebrew = emailJson("b", {"INBOX"}, QStringLiteral("\u05D3\u05E0\u05D4"));
        run(m_fx->service().saveIncomingEmails(QJsonArray{hebrew}));
        // Genuine right-to-left text is kept but wrapped in U+2068 and U+2069, so its direction
        // cannot spill over onto the fixed part of the title. The Latin text above needs no such
        // wrapping.
        QCOMPARE(m_fx->platform().notifications.shown.at(1).title, QStringLiteral("Tovira - \u2068\u05D3\u05E0\u05D4\u2069"));
    }

    void newMailThatChangesNothing_data()
    {
        QTest::addColumn<QJsonArray>("batch");
        QTest::newRow("empty") << QJsonArray{};
        QTest::newRow("all known") << QJsonArray{emailJson("a"), emailJson("b")};
    }

    void newMailThatChangesNothing()
    {
        QFETCH(QJsonArray, batch);
        keep(QStringLiteral("a"), {"INBOX"});
        keep(QStringLiteral("b"), {"INBOX"});
        m_fx->store().calls.clear();
        // Raised so that the end of the test can show it untouched: a batch without new messages
        // does not end the loading state, whereas one with new messages does.
        m_fx->service().setIsLoading(true);
        QSignalSpy changed(&m_fx->service(), &EmailService::changed);
        run(m_fx->service().saveIncomingEmails(batch));
        QCOMPARE(m_fx->service().emails()->count(), 2);
        QVERIFY(m_fx->platform().notifications.shown.empty());
        QVERIFY(m_fx->store().calls.isEmpty());
        QVERIFY(m_fx->service().isLoading());
        QCOMPARE(changed.count(), 0);
    }

    // A message that does not decode is skipped with one notice for the batch; the rest is kept.
    void undecodableMessagesAreSkipped_data()
    {
        QTest::addColumn<bool>("imported");
        QTest::addColumn<QJsonArray>("batch");
        QTest::addColumn<QStringList>("kept"); // in the order they reach the list
        QTest::addColumn<QStringList>("notices");
        QTest::addColumn<bool>("loadingAfter");

        // Three kinds of damage: tags that are a number, a body text with a character outside the
        // base64 alphabet, and an array element that is not an object at all. The mixed batch has
        // one of each between two good messages, hence "3 messages".
        QJsonObject badTags = emailJson("bad");
        badTags.insert(QStringLiteral("tags"), 7);
        QJsonObject badBody = emailJson("bad2");
        badBody.insert(QStringLiteral("text_data"), QStringLiteral("not*base64"));
        const QJsonArray mixed{emailJson("a"), badTags, 5, emailJson("b"), badBody};
        const QString three = QStringLiteral("error 3 messages could not be read and were skipped.");
        const QString one = QStringLiteral("error 1 message could not be read and was skipped.");

        // The same batch is listed as b, a when it arrives as new mail and as a, b when it is
        // imported, because only new mail is turned round to newest first.
        QTest::newRow("new mail, mixed") << false << mixed << QStringList{"b", "a"} << QStringList{three} << false;
        QTest::newRow("import, mixed") << true << mixed << QStringList{"a", "b"} << QStringList{three} << false;
        QTest::newRow("import, one bad") << true << QJsonArray{badTags, emailJson("a")} << QStringList{"a"}
                                         << QStringList{one} << false;
        // With no message left there is nothing new, so the loading flag stays up as it does for
        // an empty batch. An import takes it down even when every message was bad, as the next row
        // shows.
        QTest::newRow("new mail, all bad") << false << QJsonArray{badTags} << QStringList{} << QStringList{one} << true;
        QTest::newRow("import, all bad") << true << QJsonArray{badTags, badBody} << QStringList{}
                                         << QStringList{"error 2 messages could not be read and were skipped."} << false;

        // A batch decoded over several turns: bad messages in its first, a middle and its last part.
        QJsonArray large;
        QStringList largeKept;
        for (int i = 0; i < 250; ++i) {
            // The three bad entries share the id "bad" and still count as three, so failures are
            // counted by entry and not by id. The other 247 messages are expected in their
            // original order.
            if (i == 0 || i == 120 || i == 249) {
                large.append(badTags);
                continue;
            }
            large.append(emailJson(QStringLiteral("m%1").arg(i)));
            largeKept << QStringLiteral("m%1").arg(i);
        }
        QTest::newRow("import, large, bad across its parts") << true << large << largeKept << QStringList{three} << false;
    }

    void undecodableMessagesAreSkipped()
    {
        QFETCH(bool, imported);
        QFETCH(QJsonArray, batch);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, notices);
        QFETCH(bool, loadingAfter);
        m_fx->service().setIsLoading(true);
        // Only the chosen call is made, so just one of the two tasks ever starts.
        run(imported ? m_fx->service().saveEmails(batch) : m_fx->service().saveIncomingEmails(batch));
        QCOMPARE(ids(m_fx->service().emails()->emails()), kept);
        QCOMPARE(m_fx->store().size(), kept.size());
        QCOMPARE(m_fx->notices(), notices);
        QCOMPARE(m_fx->service().isLoading(), loadingAfter);
        QStringList notified;
        for (const auto &shown : m_fx->platform().notifications.shown)
            notified << shown.id;
        // Imported mail must not raise notifications, while new mail raises one for each message
        // kept, in list order.
        QCOMPARE(notified, imported ? QStringList{} : kept);
    }

    // A store that cannot be written keeps the new mail listed and in memory, tells the user once,
    // and writes it when the store works again.
    void aStoreFailureKeepsTheMailUntilItCanBeWritten()
    {
        // Short delays let the retry happen within the test's waiting time.
        m_fx->service().setStoreRetry({.firstDelayMs = 20, .maxDelayMs = 40});
        // As long as this text is set, every save fails with it; clearing it further down makes
        // the store work again.
        m_fx->store().failSaves = QStringLiteral("disk full");
        m_fx->service().setIsLoading(true);
        run(m_fx->service().saveIncomingEmails(QJsonArray{emailJson("a")}));
        run(m_fx->service().saveIncomingEmails(QJsonArray{emailJson("b")}));
        // Here a comes before b because they arrived in separate batches; the newest-first order
        // applies within a batch.
        QCOMPARE(ids(m_fx->service().emails()->emails()), (QStringList{"a", "b"}));
        QCOMPARE(m_fx->platform().notifications.shown.size(), std::size_t(2));
        QVERIFY(!m_fx->service().isLoading());
        QCOMPARE(m_fx->store().size(), 0);
        QCOMPARE(m_fx->service().unwrittenCount(), 2);
        // Two saves failed, but the user is told once, not once per batch.
        QCOMPARE(m_fx->notices(), QStringList{QStringLiteral("error ") + EmailService::storeUnavailableText()});

        m_fx->store().failSaves.clear();
        // Nothing calls the service here, so the count can only reach 0 through its own retry.
        QTRY_COMPARE(m_fx->service().unwrittenCount(), 0);
        QCOMPARE(m_fx->store().size(), 2);
        // The list holds the very records the store keeps.
        QCOMPARE(m_fx->service().emails()->findById("a").get(), m_fx->store().stored("a").get());
        // The recovery is silent: no second notice says that the store works again.
        QCOMPARE(m_fx->notices().size(), 1);
    }

    // The store cannot be opened at start (another process holds it): loading ends, new mail is
    // listed, and once the store opens the stored mail and the new mail are both there, written.
    void aStoreThatCannotBeOpenedIsTriedAgain()
    {
        m_fx->service().setStoreRetry({.firstDelayMs = 20, .maxDelayMs = 40});
        // Present in the store from the outset, but out of reach until the loads stop failing.
        m_fx->store().put(record(QStringLiteral("s")));
        m_fx->store().failLoads = QStringLiteral("the box is locked by another process");
        // Saving fails for the same reason as loading, so the new message below has to wait as
        // well.
        m_fx->store().failSaves = m_fx->store().failLoads;
        run(m_fx->service().loadEmails());
        QVERIFY(!m_fx->service().isLoading());
        QCOMPARE(m_fx->service().emails()->count(), 0);
        run(m_fx->service().saveIncomingEmails(QJsonArray{emailJson("n")}));
        QCOMPARE(ids(m_fx->service().emails()->emails()), QStringList{"n"});
        QTRY_VERIFY(m_fx->store().calls.filter(QStringLiteral("load")).size() >= 2); // tried again, still out
        // The failed load and the failed save share one notice, and the repeated attempts add
        // none.
        QCOMPARE(m_fx->notices(), QStringList{QStringLiteral("error ") + EmailService::storeUnavailableText()});

        m_fx->store().failLoads.clear();
        m_fx->store().failSaves.clear();
        QTRY_COMPARE(m_fx->service().unwrittenCount(), 0);
        // Although n was listed first, the stored message goes in ahead of it once the store
        // opens, giving the same order as a start without trouble.
        QCOMPARE(ids(m_fx->service().emails()->emails()), (QStringList{"s", "n"}));
        QVERIFY(m_fx->store().stored("n"));
        QCOMPARE(m_fx->notices().size(), 1);
    }

    // Fetching the message a new one answers does not hold up the next batch.
    void aReplyFetchDoesNotHoldUpLaterBatches()
    {
        QJsonObject answering = emailJson("a");
        // The reply is a bare id here, which makes the service fetch the message from the backend.
        answering.insert(QStringLiteral("reply"), QStringLiteral("r"));
        m_fx->transport().answers.insert("GET /email/r", ScriptedTransport::json(200, QJsonDocument(emailJson("r")).toJson()));
        // Keeps the scripted answer back until release() is called, so the fetch stays open for as
        // long as the test needs.
        m_fx->transport().held.insert("GET /email/r");
        bool firstDone = false;
        // Awaiting this task would never return while the answer is held, so its end is only
        // recorded through a callback.
        QCoro::connect(m_fx->service().saveIncomingEmails(QJsonArray{answering}), this, [&] { firstDone = true; });
        run(m_fx->service().saveIncomingEmails(QJsonArray{emailJson("b")}));

        // Both are listed and stored while the fetch still waits; "a" keeps the answered id for now.
        QVERIFY(!firstDone);
        QCOMPARE(ids(m_fx->service().emails()->emails()), (QStringList{"a", "b"}));
        QVERIFY(m_fx->store().stored("a") && m_fx->store().stored("b"));
        // Until the fetch is done, the variant holds the id as text. std::get throws if it holds
        // anything else, so a reply dropped or replaced too early would fail here.
        QCOMPARE(std::get<QString>(m_fx->store().stored("a")->reply()), QStringLiteral("r"));

        // Created only now, so that it counts the completion of the reply and not the arrival of
        // the two batches.
        QSignalSpy changed(&m_fx->service(), &EmailService::changed);
        m_fx->transport().release();
        QTRY_VERIFY(firstDone);
        // Kept in a local variable because get_if returns a pointer into the variant, which has to
        // outlive the checks below.
        const tovira::email::Reply reply = m_fx->store().stored("a")->reply();
        const auto *answered = std::get_if<EmailPtr>(&reply);
        QVERIFY(answered && *answered);
        QCOMPARE((*answered)->id, QStringLiteral("r"));
        QVERIFY(m_fx->store().calls.contains(QStringLiteral("reply a")));
        QCOMPARE(changed.count(), 1); // the open message's earlier-message link can show
    }

    void aReplyThatCannotBeFetchedIsDropped()
    {
        QJsonObject answering = emailJson("a");
        answering.insert(QStringLiteral("reply"), QStringLiteral("gone"));
        // The message itself is kept. Only its reply is reset to none, so no id stays behind that
        // leads nowhere.
        m_fx->transport().answers.insert("GET /email/gone", ScriptedTransport::json(404, "{}"));
        run(m_fx->service().saveIncomingEmails(QJsonArray{answering}));
        QVERIFY(std::holds_alternative<std::monostate>(m_fx->store().stored("a")->reply()));
    }

    // Two batches carrying one message, handled close together: it is added once.
    void overlappingBatchesAddAMessageOnce()
    {
        // Both tasks are running before either is awaited, and both carry x. The first adds x, a;
        // the second has only b left to add, which gives x, a, b and three notifications.
        auto first = m_fx->service().saveIncomingEmails(QJsonArray{emailJson("a"), emailJson("x")});
        auto second = m_fx->service().saveIncomingEmails(QJsonArray{emailJson("x"), emailJson("b")});
        run(std::move(first));
        run(std::move(second));
        QCOMPARE(ids(m_fx->service().emails()->emails()), (QStringList{"x", "a", "b"}));
        QCOMPARE(m_fx->platform().notifications.shown.size(), std::size_t(3));
    }

    // A large batch is decoded over several turns; a batch that comes meanwhile still goes in after it.
    void aLargeBatchKeepsItsPlace()
    {
        QJsonArray large;
        QStringList listed;
        for (int i = 0; i < 250; ++i) {
            large.append(emailJson(QStringLiteral("m%1").arg(i)));
            listed.prepend(QStringLiteral("m%1").arg(i)); // new mail is listed newest first
        }
        // 250 messages take several turns to decode, so the one-message batch started right after
        // could overtake them if batches were not kept in line.
        auto first = m_fx->service().saveIncomingEmails(large);
        auto second = m_fx->service().saveIncomingEmails(QJsonArray{emailJson("late")});
        run(std::move(first));
        run(std::move(second));
        QCOMPARE(ids(m_fx->service().emails()->emails()), listed << QStringLiteral("late"));
    }

    // New mail that arrives while the box is still decoding is not wiped out by the stored list.
    void newMailDuringTheStartLoadIsKept()
    {
        m_fx->store().put(record(QStringLiteral("s")));
        // The load is started but not awaited, so the new message arrives while it is still going
        // on. Since a load fills the list by a reset, a careless one would wipe out n.
        auto load = m_fx->service().loadEmails();
        auto incoming = m_fx->service().saveIncomingEmails(QJsonArray{emailJson("n")});
        run(std::move(load));
        run(std::move(incoming));
        QCOMPARE(ids(m_fx->service().emails()->emails()), (QStringList{"s", "n"}));
    }

    // The backend sends the whole mailbox again at each connection: what is listed already stays
    // as it is (the store's own record, with the tags it has here), and each message is listed once.
    void importedMailIsListedOnce_data()
    {
        QTest::addColumn<QJsonArray>("batch");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<int>("stored");

        QTest::newRow("one listed, one new") << QJsonArray{emailJson("a"), emailJson("b")} << QStringList{"a", "b"} << 2;
        QTest::newRow("all listed") << QJsonArray{emailJson("a")} << QStringList{"a"} << 1;
        // The second b is dropped within the batch itself, before the store is involved: with the
        // listed a that makes three messages, each listed and stored once.
        QTest::newRow("a message twice in the batch")
            << QJsonArray{emailJson("b"), emailJson("c"), emailJson("b")} << QStringList{"a", "b", "c"} << 3;
        QTest::newRow("nothing") << QJsonArray{} << QStringList{"a"} << 1;
    }

    void importedMailIsListedOnce()
    {
        QFETCH(QJsonArray, batch);
        QFETCH(QStringList, listed);
        QFETCH(int, stored);
        // Pinned here, while the batch brings the same id with INBOX alone. Taking over the
        // backend's copy would lose the pin.
        const EmailPtr kept = keep(QStringLiteral("a"), {"INBOX", "PINNED"});
        m_fx->service().setIsLoading(true);
        run(m_fx->service().saveEmails(batch));
        QCOMPARE(ids(m_fx->service().emails()->emails()), listed);
        // Compares pointers, so a new record with equal contents in the same place would not pass.
        QCOMPARE(m_fx->service().emails()->emails().first(), kept);
        QCOMPARE(kept->tags, (QStringList{"INBOX", "PINNED"}));
        QCOMPARE(m_fx->store().size(), stored);
        // The flag drops for every row, even for the empty batch, because an import ends loading
        // whether or not it brought anything.
        QVERIFY(!m_fx->service().isLoading());
        QVERIFY(m_fx->platform().notifications.shown.empty());
    }

    void savedRepliesAreCompletedFromTheBackend()
    {
        QJsonObject json = emailJson("a");
        json.insert(QStringLiteral("reply"), QStringLiteral("r"));
        m_fx->transport().answers.insert("GET /email/r", ScriptedTransport::json(200, QJsonDocument(emailJson("r")).toJson()));
        // The task covers the fetch of the answered message as well, so the reply is complete as
        // soon as this returns.
        run(m_fx->service().saveIncomingEmails(QJsonArray{json}));
        const tovira::email::Reply reply = m_fx->store().stored("a")->reply();
        const auto *answered = std::get_if<EmailPtr>(&reply);
        QVERIFY(answered && *answered);
        QCOMPARE((*answered)->id, QStringLiteral("r"));
    }

    void clickingANotificationOpensTheMessage()
    {
        keep(QStringLiteral("a"), {"INBOX"});
        m_fx->service().setIsComposeSelected(true);
        // Compose mode and the window are dealt with before this call returns; the opening itself
        // is asynchronous and has to be waited for.
        m_fx->service().onNotificationClicked(QStringLiteral("a"));
        QVERIFY(!m_fx->service().isComposeSelected());
        QCOMPARE(m_fx->platform().windowControl.calls, (QStringList{"show", "focus"}));
        QVERIFY(QTest::qWaitFor([&] { return m_fx->service().selectedEmailId() == QStringLiteral("a"); }));
    }

    // ---- sending and drafts ----

    void sendAndReply_data()
    {
        QTest::addColumn<bool>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QStringList>("notices");
        QTest::newRow("send") << false << 200 << "POST /email/send" << QStringList{"success Email sent successfully."};
        QTest::newRow("send fails") << false << 400 << "POST /email/send" << QStringList{"error Email could not be sent."};
        // The id used in the test is "m 1", and the blank must appear percent-encoded as %20 in
        // the path.
        QTest::newRow("reply") << true << 201 << "POST /email/m%201/reply"
                               << QStringList{"success Email replied successfully."};
        QTest::newRow("reply fails") << true << 500 << "POST /email/m%201/reply"
                                     << QStringList{"error Reply could not be sent."};
    }

    void sendAndReply()
    {
        QFETCH(bool, reply);
        QFETCH(int, status);
        QFETCH(QString, request);
        QFETCH(QStringList, notices);
        email::SendEmailDto body;
        body.to = QStringLiteral("bo@example.org");
        body.message = QStringLiteral("<p>Hi</p>");
        body.emailProvider = QStringLiteral("GMAIL");
        body.sendFrom = QStringLiteral("ana@gmail.com");
        body.attachments = {{QStringLiteral("a.txt"), QStringLiteral("text/plain"), QStringLiteral("aGk=")}};
        m_fx->transport().answers.insert(request, ScriptedTransport::json(status, "{}"));
        const bool ok = awaitTask(reply ? m_fx->service().replyEmail(body, QStringLiteral("m 1")) : m_fx->service().sendEmail(body));
        // True for 200 and 201, false for 400 and 500, so the result the caller gets has to agree
        // with the notice the user sees.
        QCOMPARE(ok, status < 300);
        QCOMPARE(m_fx->transport().sent, QStringList{request});
        // The bytes sent are compared with the body's own JSON, so a field lost or altered on the
        // way would show.
        QCOMPARE(*m_fx->transport().requests[0].body, body.toJson().toJson());
        QCOMPARE(m_fx->notices(), notices);
    }

    void draftReturnsTheResponseWithoutNotice()
    {
        // Saving a draft reports its outcome only through the response, for success and failure
        // alike; telling the user is left to the caller.
        m_fx->transport().answers.insert("POST /email/draft/create", ScriptedTransport::json(201, R"({"_id":"d1"})"));
        const api::ApiResponse saved = awaitTask(m_fx->service().draftEmail(email::DraftEmailDto{}));
        QVERIFY(saved.ok());
        QCOMPARE(saved.response->data.toObject().value("_id").toString(), QStringLiteral("d1"));
        m_fx->transport().answers.insert("POST /email/draft/create", ScriptedTransport::json(500, "{}"));
        QVERIFY(!awaitTask(m_fx->service().draftEmail(email::DraftEmailDto{})).ok());
        QVERIFY(m_fx->notices().isEmpty());
    }

    // ---- attached files ----

    void uploadLimits_data()
    {
        QTest::addColumn<QList<qint64>>("attached"); // accepted one call before, all at once
        QTest::addColumn<QList<qint64>>("picked");
        QTest::addColumn<QString>("notice");
        // The limits count decimal megabytes: 20 MB is 20,000,000 bytes, not 20 times 1,048,576.
        const qint64 mb = 1'000'000;
        // Exactly at two limits at once, four files and 20 MB in total, and still accepted.
        QTest::newRow("four of 5 MB") << QList<qint64>{} << QList<qint64>{5 * mb, 5 * mb, 5 * mb, 5 * mb} << QString();
        // One more byte would also push the total over 20 MB, but the number of files is checked
        // before the total, so that is the notice expected.
        QTest::newRow("a fifth") << QList<qint64>{5 * mb, 5 * mb, 5 * mb, 5 * mb} << QList<qint64>{1}
                                 << "Too many files. You can't upload more than 4 files.";
        QTest::newRow("exactly 20 MB") << QList<qint64>{} << QList<qint64>{20 * mb} << QString();
        QTest::newRow("one byte more") << QList<qint64>{} << QList<qint64>{20 * mb + 1}
                                       << "Files are too large. Files can't be larger than 20 MB.";
        // Each file is below the limit for a single file; only the sum of both calls, 24 MB, is
        // too much. Files attached earlier therefore count towards the total.
        QTest::newRow("two of 12 MB") << QList<qint64>{12 * mb} << QList<qint64>{12 * mb} << "Total file size exceeded.";
        // The checks run in order: a file too large is reported before there are too many.
        QTest::newRow("too large before too many") << QList<qint64>{1, 1, 1, 1} << QList<qint64>{21 * mb}
                                                   << "Files are too large. Files can't be larger than 20 MB.";
        // Five files with 20,000,003 bytes together break both limits, and the one on the number
        // of files is reported.
        QTest::newRow("too many before total") << QList<qint64>{10 * mb, 10 * mb} << QList<qint64>{1, 1, 1}
                                               << "Too many files. You can't upload more than 4 files.";
    }

    void uploadLimits()
    {
        QFETCH(QList<qint64>, attached);
        QFETCH(QList<qint64>, picked);
        QFETCH(QString, notice);
        QTemporaryDir dir;
        int n = 0;
        auto files = [&](const QList<qint64> &sizes) {
            QList<PickedFile> out;
            for (qint64 size : sizes) {
                // The counter runs on across calls, so every file gets its own path. With repeated
                // names the second call would run into the check for files already attached.
                const QString path = dir.filePath(QStringLiteral("f%1.bin").arg(n++));
                QFile file(path);
                // Resizing gives the file its length without writing megabytes of content. qFatal
                // is used because QVERIFY returns without a value, which does not fit a lambda
                // that returns a list.
                if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
                    qFatal("cannot write the test file");
                out << PickedFile::fromPath(path);
            }
            return out;
        };
        if (!attached.isEmpty())
            run(m_fx->service().uploadFiles(files(attached)));
        QCOMPARE(m_fx->service().uploadedFiles().size(), attached.size());
        QSignalSpy changed(&m_fx->service(), &EmailService::uploadedFilesChanged);
        run(m_fx->service().uploadFiles(files(picked)));
        if (notice.isEmpty()) {
            QVERIFY(m_fx->notices().isEmpty());
            QCOMPARE(m_fx->service().uploadedFiles().size(), attached.size() + picked.size());
            // One signal for the whole call, however many files it added.
            QCOMPARE(changed.count(), 1);
        } else {
            QCOMPARE(m_fx->notices(), QStringList{"error " + notice});
            // A refused call adds nothing, not even those of its files that would have fitted, and
            // what was attached before stays.
            QCOMPARE(m_fx->service().uploadedFiles().size(), attached.size());
            QCOMPARE(changed.count(), 0);
        }
    }

    void theSameFileTwiceIsRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.pdf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF");
        file.close();
        run(m_fx->service().uploadFiles({PickedFile::fromPath(path)}));
        // The path decides: the same file given with an explicit type is still recognised.
        run(m_fx->service().uploadFiles({PickedFile::fromPath(path, QStringLiteral("application/pdf"))}));
        QCOMPARE(m_fx->notices(), QStringList{"error Image already uploaded."});
        QCOMPARE(m_fx->service().uploadedFiles().size(), 1);
        // Files handed over as bytes have no path to compare.
        run(m_fx->service().uploadFiles({PickedFile::fromBytes("a.txt", "a"), PickedFile::fromBytes("b.txt", "b")}));
        // Files without a path are not taken for duplicates of each other. One by path, two and
        // one by bytes make four, which is exactly the number allowed.
        run(m_fx->service().uploadFiles({PickedFile::fromBytes("c.txt", "c")}));
        QCOMPARE(m_fx->service().uploadedFiles().size(), 4);
    }

    void anUnreadableFileFailsTheUpload()
    {
        QTemporaryDir dir;
        // The awaiting caller gets the exception itself, and no file is attached.
        QVERIFY_THROWS_EXCEPTION(email::FileReadError,
                                 run(m_fx->service().uploadFiles({PickedFile::fromPath(dir.filePath("missing.txt"))})));
        QVERIFY(m_fx->service().uploadedFiles().isEmpty());
        // From a view the failure becomes a notice.
        m_fx->service().uploadPaths({QUrl::fromLocalFile(dir.filePath("missing.txt")).toString()});
        QVERIFY(QTest::qWaitFor([&] { return !m_fx->notices().isEmpty(); }));
        QCOMPARE(m_fx->notices(), QStringList{"error File could not be read."});
    }

    void removeFileRemovesByName()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("one") && QDir(dir.path()).mkpath("two"));
        QStringList paths;
        // Two files share the name notes.txt in different folders. Their paths differ, so both are
        // accepted as attachments.
        for (const char *path : {"one/notes.txt", "two/notes.txt", "one/other.txt"}) {
            QFile file(dir.filePath(path));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
            paths << file.fileName();
        }
        m_fx->service().uploadPaths(paths);
        QVERIFY(QTest::qWaitFor([&] { return m_fx->service().uploadedFiles().size() == 3; }));
        QSignalSpy changed(&m_fx->service(), &EmailService::uploadedFilesChanged);
        // Removing one notes.txt takes the other with it, since only the name is compared: three
        // files become one, with a single signal.
        m_fx->service().removeFile(m_fx->service().uploadedFiles().at(0));
        QCOMPARE(m_fx->service().uploadedFiles().size(), 1);
        QCOMPARE(m_fx->service().uploadedFilesForViews().at(0).toMap().value("name").toString(), QStringLiteral("other.txt"));
        QCOMPARE(changed.count(), 1);
        m_fx->service().clearUploadedFiles();
        QVERIFY(m_fx->service().uploadedFiles().isEmpty());
    }

    // ---- downloads ----

    void downloads_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("fails");
        QTest::newRow("one") << false << 200 << QByteArray(R"({"size":2,"data":"aGk="})") << false;
        QTest::newRow("one, call fails") << false << 404 << QByteArray(R"({"message":"no"})") << true;
        // From here on some rows answer with status 200 but an unusable body. These have to fail
        // just like a refused call, so a caller never receives an empty attachment as if it were
        // the file.
        QTest::newRow("one, not an object") << false << 200 << QByteArray(R"([])") << true;
        QTest::newRow("one, no data") << false << 200 << QByteArray(R"({"size":2})") << true;
        QTest::newRow("all") << true << 200 << QByteArray(R"([{"size":2,"data":"aGk="},{"size":1,"data":"eA=="}])") << false;
        QTest::newRow("all, call fails") << true << 500 << QByteArray("{}") << true;
        QTest::newRow("all, not an array") << true << 200 << QByteArray(R"({"size":2,"data":"aGk="})") << true;
        // One bad element fails the whole download; handing over only the first attachment would
        // hide that another is missing.
        QTest::newRow("all, bad element") << true << 200 << QByteArray(R"([{"size":2,"data":"aGk="},3])") << true;
    }

    void downloads()
    {
        QFETCH(bool, all);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, fails);
        const QString path = all ? "GET /email/download/email/m/attachments" : "GET /email/download/email/m/attachment/x";
        m_fx->transport().answers.insert(path, ScriptedTransport::json(status, body));
        // A failed call and an unusable body end in the same exception type, so a caller has one
        // thing to catch.
        if (fails) {
            if (all)
                QVERIFY_THROWS_EXCEPTION(email::AttachmentDownloadError, awaitTask(m_fx->service().downloadAttachments("m")));
            else
                QVERIFY_THROWS_EXCEPTION(email::AttachmentDownloadError,
                                         awaitTask(m_fx->service().downloadAttachment("m", "x")));
            return;
        }
        if (all) {
            const auto answers = awaitTask(m_fx->service().downloadAttachments("m"));
            QCOMPARE(answers.size(), 2);
            QCOMPARE(QByteArray::fromBase64(answers[1].data.toLatin1()), QByteArray("x"));
        } else {
            const auto answer = awaitTask(m_fx->service().downloadAttachment("m", "x"));
            QCOMPARE(answer.size, 2);
            QCOMPARE(QByteArray::fromBase64(answer.data.toLatin1()), QByteArray("hi"));
        }
        // Exactly one request, also for "all": the attachments come together in one answer and are
        // not fetched one by one.
        QCOMPARE(m_fx->transport().sent, QStringList{path});
    }
};

// Provides a main with QCoreApplication, which gives the coroutines and timers an event loop
// without needing a display. The moc file is included after it because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(EmailServiceTest)
#include "tst_email_service.moc"
