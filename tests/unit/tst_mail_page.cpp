// The mail page's logic: the live-event handlers acting on the registered services, the opening and
// closing of its two connections, and the actions of the message rows (open, swipe, folder choice).
#include "MailTestFixture.h"
#include "AwaitTask.h"
#include "domain/email/EmailService.h"
#include "domain/email/MailTags.h"
#include "domain/live/LiveSocket.h"
#include "pages/email/MailActions.h"
#include "pages/email/MailPageConnections.h"
#include "routes/RouteService.h"
#include "utils/ScreenSize.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QCoroTimer>
#include <QTimer>

using namespace tovira;
using pages::MailActions;
using pages::MailPageConnections;

namespace {

// Builds one message in the JSON form the backend sends. Only the id, the subject made from it and
// the tags differ between messages, so "a" gives "Subject a"; sender, preview and date are fixed.
QJsonObject emailJson(const QString &id, const QStringList &tags = {QStringLiteral("INBOX")})
{
    return {
        {QStringLiteral("_id"), id},
        {QStringLiteral("email_preview"), QStringLiteral("Preview")},
        {QStringLiteral("subject"), QStringLiteral("Subject ") + id},
        {QStringLiteral("received_from"), QStringLiteral("ana@example.org")},
        {QStringLiteral("received_date"), QStringLiteral("2024-05-01T10:00:00.000Z")},
        {QStringLiteral("tags"), QJsonArray::fromStringList(tags)},
    };
}

} // namespace

// Qt Test runs init before and cleanup after every test function and once more for each data row,
// so every row starts with a new fixture and an empty mailbox. The singletons MailActions,
// RouteService and ScreenSize outlive the fixture, which is why the tests that check a route set
// the route themselves first.
class MailPageTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<MailTestFixture> m_fx;

private slots:
    void init()
    {
        // The service must be registered because the page's handlers are static and get only a
        // payload: they have to find the service themselves. All three addresses point at the
        // local machine.
        m_fx = std::make_unique<MailTestFixture>(MailTestFixture::Service::Registered,
                                                 QStringLiteral("API_URL=http://127.0.0.1:9/api\n"
                                                                "WEB_SOCKET_URL=http://127.0.0.1:9\n"
                                                                "WEB_SOCKET_EMAIL_URL=http://127.0.0.1:9/email\n"));
        QTest::qWait(5); // the start step's load
        // Most tests compare the whole list of notices, so one left over from the start would make
        // them fail.
        m_fx->notices().clear();
    }

    // The short wait runs the event loop once more, so work still queued by the test can finish
    // while the fixture it uses exists.
    void cleanup()
    {
        QTest::qWait(5);
        m_fx.reset();
    }

    // Only a non-empty text under "message" is shown as it is. Every other payload gets the
    // general text; the number 42 is not turned into "42".
    void errorEventShowsItsMessageAndEndsLoading_data()
    {
        QTest::addColumn<QJsonValue>("payload");
        QTest::addColumn<QString>("notice");
        QTest::newRow("with message") << QJsonValue(QJsonObject{{"message", "Gmail refused"}}) << "error Gmail refused";
        QTest::newRow("empty object") << QJsonValue(QJsonObject{}) << "error Something went wrong.";
        QTest::newRow("empty message") << QJsonValue(QJsonObject{{"message", ""}}) << "error Something went wrong.";
        QTest::newRow("message not text") << QJsonValue(QJsonObject{{"message", 42}}) << "error Something went wrong.";
        QTest::newRow("not an object") << QJsonValue(QStringLiteral("oops")) << "error Something went wrong.";
    }

    void errorEventShowsItsMessageAndEndsLoading()
    {
        QFETCH(QJsonValue, payload);
        QFETCH(QString, notice);
        // Set first, so that the last check proves the handler ended the loading state and did not
        // merely find it off.
        m_fx->service().setIsLoading(true);
        MailPageConnections::handleError(payload);
        QCOMPARE(m_fx->notices(), QStringList{notice});
        QVERIFY(!m_fx->service().isLoading());
    }

    // A usable import is an object with a list under "emails". A bare list, another key, a text in
    // place of the list and null all fail that shape. An empty list under "emails" does not:
    // importedMailIsSaved expects no notice for it.
    void malformedImportSaysTheInboxIsEmpty_data()
    {
        QTest::addColumn<QJsonValue>("payload");
        QTest::newRow("not an object") << QJsonValue(QJsonArray{emailJson("a")});
        QTest::newRow("no emails") << QJsonValue(QJsonObject{{"mails", QJsonArray{}}});
        QTest::newRow("emails not a list") << QJsonValue(QJsonObject{{"emails", "a"}});
        QTest::newRow("null") << QJsonValue(QJsonValue::Null);
    }

    void malformedImportSaysTheInboxIsEmpty()
    {
        QFETCH(QJsonValue, payload);
        m_fx->service().setIsLoading(true);
        // The handler returns a task, so it is awaited before the notices, the loading state and
        // the list are checked.
        awaitTask(MailPageConnections::handleImportedEmails(payload));
        QCOMPARE(m_fx->notices(), QStringList{"error Your Google email inbox is empty."});
        QVERIFY(!m_fx->service().isLoading());
        QCOMPARE(m_fx->service().emails()->count(), 0);
    }

    // The imported mail is there, kept in memory until the store takes it: the user is told about the
    // store, not that the inbox is empty.
    void importFailingInTheStoreKeepsTheMail()
    {
        // Makes the save itself fail while the payload is well formed, which separates this case
        // from the malformed imports: one message stays listed instead of none.
        m_fx->store().failSaves = QStringLiteral("disk full");
        m_fx->service().setIsLoading(true);
        awaitTask(MailPageConnections::handleImportedEmails(QJsonObject{{"emails", QJsonArray{emailJson("a")}}}));
        QCOMPARE(m_fx->notices(), QStringList{QStringLiteral("error ") + email::EmailService::storeUnavailableText()});
        QVERIFY(!m_fx->service().isLoading());
        QCOMPARE(m_fx->service().emails()->count(), 1);
    }

    // The empty list is a valid import: it adds nothing and, unlike a malformed payload, gives no
    // error notice.
    void importedMailIsSaved_data()
    {
        QTest::addColumn<QJsonArray>("emails");
        QTest::addColumn<int>("listed");
        QTest::newRow("empty list") << QJsonArray{} << 0;
        QTest::newRow("two messages") << QJsonArray{emailJson("a"), emailJson("b")} << 2;
    }

    void importedMailIsSaved()
    {
        QFETCH(QJsonArray, emails);
        QFETCH(int, listed);
        m_fx->service().setIsLoading(true);
        awaitTask(MailPageConnections::handleImportedEmails(QJsonObject{{"emails", emails}}));
        QVERIFY(m_fx->notices().isEmpty());
        QVERIFY(!m_fx->service().isLoading());
        QCOMPARE(m_fx->service().emails()->count(), listed);
    }

    // New mail comes as a bare list, the reverse of the import event, which wraps its list in an
    // object. Here the wrapped form is the wrong one, and the credentials handler is given a list
    // it cannot use. Both are dropped without a notice, since the user did not ask for anything.
    void newMailOfTheWrongShapeIsIgnored()
    {
        awaitTask(MailPageConnections::handleNewGmailEmails(QJsonObject{{"emails", QJsonArray{emailJson("a")}}}));
        awaitTask(MailPageConnections::handleUpdateUserCredentials(QJsonArray{}));
        QCOMPARE(m_fx->service().emails()->count(), 0);
        QVERIFY(m_fx->notices().isEmpty());

        // The same message in the right shape is listed and raises one platform notification,
        // which shows that the shape alone caused the earlier one to be dropped.
        awaitTask(MailPageConnections::handleNewGmailEmails(QJsonArray{emailJson("n1")}));
        QCOMPARE(m_fx->service().emails()->count(), 1);
        QCOMPARE(m_fx->platform().notifications.shown.size(), 1);
    }

    // No QML engine runs here, so the test makes the two calls the engine would make. An engine
    // sets the properties between classBegin and componentComplete, so opening only at the second
    // call lets the connections see their final settings.
    void connectionsLiveExactlyAsLongAsThePage()
    {
        auto connections = std::make_unique<MailPageConnections>();
        connections->classBegin();
        QVERIFY(!connections->isOpen());
        connections->componentComplete();
        QVERIFY(connections->isOpen());
        // Each namespace follows from the path of its address in init: no path gives "/", and the
        // mail address ending in "/email" gives "/email".
        QCOMPARE(connections->socket()->nsp(), QStringLiteral("/"));
        QCOMPARE(connections->emailSocket()->nsp(), QStringLiteral("/email"));
        QVERIFY(connections->socket()->isActive());
        QVERIFY(connections->emailSocket()->isActive());

        // Disabling closes the connections while the object lives on, and enabling opens them
        // again without another componentComplete.
        connections->setEnabled(false);
        QVERIFY(!connections->isOpen());
        connections->setEnabled(true);
        QVERIFY(connections->isOpen());
        connections.reset(); // closes both without a crash while they are still connecting
    }

    // The rows sit on both sides of each limit. Half a pane is inclusive: 99 closes and 100 opens.
    // The dismissal limit is exclusive: 300 stays open and 300.5 dismisses. Negative offsets drag
    // towards the end pane, which has no dismissal, so -390 only opens it; without an end pane,
    // -250 closes the row.
    void swipeComesToRest_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<bool>("hasEndPane");
        QTest::addColumn<int>("rest");
        // Row 400 wide: panes 200, half a pane 100, dismissal past 300.
        QTest::newRow("small drag closes") << 99.0 << true << int(MailActions::Closed);
        QTest::newRow("half a pane opens start") << 100.0 << true << int(MailActions::StartOpen);
        QTest::newRow("exactly three quarters stays open") << 300.0 << true << int(MailActions::StartOpen);
        QTest::newRow("past three quarters dismisses") << 300.5 << true << int(MailActions::Dismiss);
        QTest::newRow("back opens end") << -100.0 << true << int(MailActions::EndOpen);
        QTest::newRow("far back never dismisses") << -390.0 << true << int(MailActions::EndOpen);
        QTest::newRow("no end pane in the trash") << -250.0 << false << int(MailActions::Closed);
        QTest::newRow("trash still dismisses") << 350.0 << false << int(MailActions::Dismiss);
    }

    void swipeComesToRest()
    {
        QFETCH(double, offset);
        QFETCH(bool, hasEndPane);
        QFETCH(int, rest);
        QCOMPARE(MailActions::settle(offset, 400, hasEndPane), rest);
    }

    // The breakpoint itself counts as narrow: at 1024 the message opens on its own page, while at
    // 1025 the route stays on the mailbox and only the selection changes.
    void rowClickOpensTheMessage_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<QString>("route");
        QTest::newRow("at the laptop breakpoint") << 1024.0 << "/emails/a";
        QTest::newRow("just wider") << 1025.0 << "/emails";
    }

    void rowClickOpensTheMessage()
    {
        QFETCH(double, width);
        QFETCH(QString, route);
        awaitTask(m_fx->service().saveEmails(QJsonArray{emailJson("a", {"INBOX", "UNREAD"})}));
        routes::RouteService::instance().resetTo(QStringLiteral("/emails"));
        // Compose and reply are switched on so that the click has something to end; forwarding is
        // on to show that the click does not touch it.
        m_fx->service().setIsComposeSelected(true);
        m_fx->service().setIsReplyingEmail(true);
        m_fx->service().setIsForwardingEmail(true);

        MailActions::instance().onEmailPreviewClick(QStringLiteral("a"), width);
        QCOMPARE(routes::RouteService::instance().currentRoute(), route);
        QVERIFY(!m_fx->service().isComposeSelected());
        QVERIFY(!m_fx->service().isReplyingEmail());
        QVERIFY(m_fx->service().isForwardingEmail()); // left as it was
        // The route and the flags are right as soon as the click returns, but the selection may
        // arrive later, so it is polled for.
        QTRY_COMPARE(m_fx->service().selectedEmailId(), QStringLiteral("a"));
    }

    // A message opened on its own page of a narrow window, then the window widened past the laptop
    // breakpoint: the desktop mailbox comes back with the same message open (also from a message
    // reached through a reply link, two pages deep). Narrowing or staying narrow changes nothing.
    void wideningLeavesTheMessagePage_data()
    {
        // An empty "pushed" list means that the message page is the bottom of the route stack,
        // with no mailbox beneath to go back to; widening must still end at the mailbox.
        QTest::addColumn<QStringList>("pushed");
        QTest::addColumn<double>("width");
        QTest::addColumn<QString>("route");
        QTest::newRow("one message page") << QStringList{"/emails/a"} << 1400.0 << "/emails";
        QTest::newRow("two message pages") << QStringList{"/emails/a", "/emails/r"} << 1025.0 << "/emails";
        QTest::newRow("still narrow") << QStringList{"/emails/a"} << 1024.0 << "/emails/a";
        QTest::newRow("message page alone") << QStringList{} << 1400.0 << "/emails";
    }

    void wideningLeavesTheMessagePage()
    {
        QFETCH(QStringList, pushed);
        QFETCH(double, width);
        QFETCH(QString, route);
        awaitTask(m_fx->service().saveEmails(QJsonArray{emailJson("a")}));
        auto &routes = routes::RouteService::instance();
        auto &screen = utils::ScreenSize::instance();
        // The screen width is shared and keeps the value of the row before, such as 1400. Starting
        // each row at 900 makes the later change really cross the breakpoint, or stay below it in
        // the 1024 row.
        screen.setScreenWidth(900);
        MailActions::instance(); // follows the width from its first use on
        if (pushed.isEmpty()) {
            routes.resetTo(QStringLiteral("/emails/a"));
        } else {
            routes.resetTo(QStringLiteral("/emails"));
            for (const QString &path : pushed)
                routes.pushNamed(path);
        }
        awaitTask(m_fx->service().getEmail(QStringLiteral("a")));

        screen.setScreenWidth(width);
        QCOMPARE(routes.currentRoute(), route);
        QCOMPARE(m_fx->service().selectedEmailId(), QStringLiteral("a"));
    }

    void openingAnUnreadRowDropsItsLabelOnce()
    {
        awaitTask(m_fx->service().saveEmails(QJsonArray{emailJson("a", {"INBOX", "UNREAD"})}));
        // Answers the tag request with the tags the message should have afterwards, so the label
        // is gone in the list and in the store alike.
        m_fx->transport().fallback = ScriptedTransport::json(200, R"({"tags":["INBOX"]})");
        // Forgets anything sent while saving, so the counts below cover the clicks alone.
        m_fx->transport().sent.clear();

        MailActions::instance().onEmailPreviewClick(QStringLiteral("a"), 1400);
        QTRY_VERIFY(!m_fx->service().emails()->at(0)->hasTag(QStringLiteral("UNREAD")));
        QCOMPARE(m_fx->transport().sent.size(), 1);
        QVERIFY(m_fx->transport().sent.constFirst().startsWith(QStringLiteral("PUT ")));
        QCOMPARE(m_fx->store().stored(QStringLiteral("a"))->tags, QStringList{QStringLiteral("INBOX")});

        MailActions::instance().onEmailPreviewClick(QStringLiteral("a"), 1400);
        // There is no change to poll for when nothing should happen, so a fixed wait gives an
        // unwanted second request time to show up.
        QTest::qWait(20);
        QCOMPARE(m_fx->transport().sent.size(), 1); // read now: no second request
    }

    // The answered message "r" is nested in "a" under "reply" and is not saved as a message of its
    // own. Following the link selects that nested copy, which is why no request is needed.
    void replyLinkShowsTheRecordedMessage()
    {
        QJsonObject replied = emailJson("r");
        replied[QStringLiteral("subject")] = QStringLiteral("Original");
        QJsonObject answer = emailJson("a");
        answer[QStringLiteral("reply")] = replied;
        awaitTask(m_fx->service().saveEmails(QJsonArray{answer}));
        awaitTask(m_fx->service().getEmail(QStringLiteral("a")));
        QCOMPARE(MailActions::instance().replySubject(), QStringLiteral("Original"));
        m_fx->transport().sent.clear();

        MailActions::instance().onEmailReplyClick(1400);
        QCOMPARE(m_fx->service().selectedEmailId(), QStringLiteral("r"));
        QVERIFY(m_fx->transport().sent.isEmpty()); // neither the backend nor a tag change
        QCOMPARE(MailActions::instance().replySubject(), QString());
        MailActions::instance().onEmailReplyClick(1400); // the original answers nothing: no change
        QCOMPARE(m_fx->service().selectedEmailId(), QStringLiteral("r"));
    }

    // The second argument decides what the start action does: with false, "a" gets the TRASH tag
    // and stays in the list; with true, "b", already in the trash, is removed from it.
    void swipeOperationsReachTheService()
    {
        awaitTask(m_fx->service().saveEmails(QJsonArray{emailJson("a"), emailJson("b", {"TRASH"})}));
        MailActions &actions = MailActions::instance();
        actions.runStartAction(QStringLiteral("a"), false, true);
        // Trashing changes the tags before its first wait, so the redraw already shows it.
        QVERIFY(m_fx->service().emails()->at(0)->hasTag(QStringLiteral("TRASH")));
        actions.runStartAction(QStringLiteral("b"), true, true);
        // Waiting for "b" to go leaves "a" as the only entry, so at(0) below is sure to be "a".
        QTRY_COMPARE(m_fx->service().emails()->count(), 1);
        actions.pinEmail(QStringLiteral("a"), true);
        QTRY_VERIFY(m_fx->service().emails()->at(0)->hasTag(QStringLiteral("PINNED")));
        actions.unpinEmail(QStringLiteral("a"), true);
        QTRY_VERIFY(!m_fx->service().emails()->at(0)->hasTag(QStringLiteral("PINNED")));
    }

    // A message is opened first, so that clearing has a selection to empty; no selection reads as
    // an empty id.
    void folderChoiceAndClearing()
    {
        awaitTask(m_fx->service().saveEmails(QJsonArray{emailJson("a")}));
        awaitTask(m_fx->service().getEmail(QStringLiteral("a")));
        MailActions::instance().selectFolder(email::SelectedEmailMenu::Trash);
        QCOMPARE(m_fx->service().selectedEmailMenu(), email::SelectedEmailMenu::Trash);
        MailActions::instance().clearSelectedEmail();
        QCOMPARE(m_fx->service().selectedEmailId(), QString());
    }
};

// Runs the tests with an event loop but without a GUI, which the waits and tasks need. The include
// after it brings in the moc output that a Q_OBJECT class defined in a .cpp file requires.
QTEST_GUILESS_MAIN(MailPageTest)
#include "tst_mail_page.moc"
