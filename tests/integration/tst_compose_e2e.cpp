// Writing mail as a user does it: the whole program, signed in against the dev backend, driven with
// key and mouse events through its window. Each function compares what the backend logged with
// what was typed: a new message with two attachments (one picked, one dropped) and a bold word, a
// reply, a forward, a half-written message closed into a draft, and a send the backend fails.

#include "AppEndToEndTest.h"
#include "domain/email/EmailService.h"
#include "startup/AppStartup.h"
#include "domain/system/ServiceRegistry.h"
#include "widgets/text_editor/TextEditorController.h"
#include "domain/user/SessionTokenStore.h"
#include "domain/user/UserService.h"
#include "routes/RouteService.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace tovira;

// Drives one running program through five tests that share its window, its mailbox and the
// backend's request log. Each test opens the compose form, by button or by setting flags on the
// mail service, types through window events, and then waits for the matching entry in the log
// before it looks at the request body. The log is not emptied between tests, so some expected
// counts include earlier sends and the order of the slots matters. cleanup() closes the form and
// empties the editor and the attachment list, which live longer than the form does.
class ComposeEndToEndTest : public AppEndToEndTest
{
    Q_OBJECT

    QQuickItem *input(const QString &name) const
    {
        // A named box wraps the real text field, so the search runs twice: first for the box, then
        // for inputField inside it. Without the null check a missing box would be passed on as the
        // place to search.
        QQuickItem *box = named(name);
        return box ? named(QStringLiteral("inputField"), box) : nullptr;
    }

    // The point is worked out in the item's own coordinates and then mapped to the scene, which is
    // what the window's mouse events use. An unscaled 100 by 40 item at (10, 20) is clicked at
    // (60, 40). QVERIFY returns from the function it stands in, so this helper has to return void.
    void clickCenter(QQuickItem *item)
    {
        QVERIFY(item);
        QTest::mouseClick(window(), Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    // QTest has no keyClicks for a QWindow: one press and release per character, carrying its text.
    void type(const QString &text)
    {
        for (const QChar c : text) {
            // For ASCII the upper-case code equals Qt's key code: 'b' (98) becomes 66, which is
            // Qt::Key_B. Other characters get key 0 and are carried by their text alone. The case
            // survives in the text too, as no Shift modifier is sent.
            const int key = c.unicode() < 128 ? c.toUpper().unicode() : 0;
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
            // sendEvent delivers before it returns and takes no ownership, so the events can live
            // on the stack and the characters arrive in order.
            QCoreApplication::sendEvent(window(), &press);
            QCoreApplication::sendEvent(window(), &release);
        }
    }

    // The mail requests to that exact path, oldest first.
    QJsonArray requestsTo(const QString &path)
    {
        // The path is compared again here, so a looser match by the backend's own filter cannot
        // change the counts the tests rely on.
        QJsonArray matching;
        for (const QJsonValue &request : m_backend.requests(path)) {
            if (request.toObject().value("path").toString() == path)
                matching.append(request);
        }
        return matching;
    }

    // Opens a new message from the folder menu's Compose button and waits for the form.
    void openCompose()
    {
        // The click only starts the opening; the form is looked up again and again until it
        // exists, so callers may use its fields straight after this returns.
        QQuickItem *button = settled(QStringLiteral("composeButton"));
        QVERIFY(button);
        clickCenter(button);
        QTRY_VERIFY(named(QStringLiteral("composeForm")));
    }

    // Drops files from the desktop onto the editing area.
    void dropFiles(const QStringList &paths) { AppEndToEndTest::dropFiles(named(QStringLiteral("editorArea")), paths); }

    // Returns the inbox message found after skipping that many, in the backend's order, counting
    // only those with a subject. The result is an empty object when there are too few.
    QJsonObject inboxMessage(int skip)
    {
        int seen = 0;
        for (const QJsonValue &value : m_backend.control("GET", QStringLiteral("emails")).toArray()) {
            const QJsonObject email = value.toObject();
            // seen++ stands last so that short-circuiting counts only messages that passed the
            // first two conditions. With skip 1 the first match compares 0 with 1 and is passed
            // over, and the second is returned.
            if (email.value("tags").toArray().contains(QStringLiteral("INBOX")) &&
                !email.value("subject").toString().isEmpty() && seen++ == skip)
                return email;
        }
        return {};
    }

    // openEmail is not waited for itself; the selected id is what shows that the message is open.
    // Replies and forwards are built on that selection, so it has to be in place before the form
    // opens.
    void openMessage(const QString &id)
    {
        mail()->openEmail(id);
        QTRY_COMPARE(mail()->selectedEmailId(), id);
    }

private slots:
    // The steps build on each other: sign in, show the window, wait for the mailbox, then for the
    // account address. The first test compares send_from with that address, so starting before it
    // is known would leave nothing to compare.
    void initTestCase()
    {
        const QString failure = startSignedIn({QStringLiteral("--messages"), QStringLiteral("20"), QStringLiteral("--seed"),
                                               QStringLiteral("11"), QStringLiteral("--import-on-connect"),
                                               QStringLiteral("once")});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(showWindow());
        QVERIFY(waitForWholeMailbox());
        auto *users = system::ServiceRegistry::instance().find<user::UserService>();
        QTRY_VERIFY(!users->selectedAccountEmail().isEmpty());
    }

    void cleanupTestCase() { stopApp(); }

    // Runs after each test, also a failed one, so a form left open by a failing check does not
    // reach the next test. The lists are cleared last, once the form is gone and a late draft has
    // had its time.
    void cleanup()
    {
        mail()->setIsComposeSelected(false);
        QTRY_VERIFY(!named(QStringLiteral("composeForm")));
        QTest::qWait(100); // a draft of a form closed by the test may still be on its way
        mail()->clearUploadedFiles();
        editor()->clear();
    }

    void aNewMessageWithTwoFilesAndABoldWord()
    {
        const QByteArray text = "plain notes\n";
        // 16 bytes from the hex text and 3000 filler bytes make 3016 in all. The picture is only
        // carried and compared as bytes, never displayed by a check here.
        const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + QByteArray(3000, '\x7f');
        const QString notes = file(QStringLiteral("notes.txt"), text);
        const QString picture = file(QStringLiteral("picture.png"), png);

        openCompose();
        // Focus starts in To.
        QTRY_VERIFY(input(QStringLiteral("toInput"))->hasActiveFocus());
        type(QStringLiteral("bo@example.org"));
        clickCenter(input(QStringLiteral("subjectInput")));
        type(QStringLiteral("Numbers for May"));

        // The answer has to be in place before the click, because the fake file dialog gives it as
        // soon as the button asks.
        m_platform->fileDialogs.openAnswer = {notes};
        clickCenter(named(QStringLiteral("attachFilesButton")));
        // Waiting for the first file before dropping the second fixes their order, which the
        // checks on attachments[0] and attachments[1] depend on.
        QTRY_COMPARE(mail()->uploadedFiles().size(), 1);
        dropFiles({picture});
        QTRY_COMPARE(mail()->uploadedFiles().size(), 2);
        QTRY_VERIFY(named(QStringLiteral("composeAttachments")));
        QCOMPARE(named(QStringLiteral("attachmentsHeading"))->property("text").toString(), QStringLiteral("2 Attachments"));

        clickCenter(named(QStringLiteral("editorArea")));
        type(QStringLiteral("Hello "));
        // Ctrl+B switches bold on before the word and off after it, so only "bold" is typed in
        // bold.
        QTest::keyClick(window(), Qt::Key_B, Qt::ControlModifier);
        type(QStringLiteral("bold"));
        QTest::keyClick(window(), Qt::Key_B, Qt::ControlModifier);
        type(QStringLiteral(" world"));
        QTRY_VERIFY(editor()->document()->toHtml().contains(QStringLiteral("font-weight")));

        QTest::keyClick(window(), Qt::Key_Return, Qt::ControlModifier);
        // The send runs after the key event has returned, so the log is polled, for up to 15
        // seconds. The count is absolute: this is the first send of the run, and aForward expects
        // 2 because of it.
        QTRY_COMPARE_WITH_TIMEOUT(requestsTo(QStringLiteral("/email/send")).size(), 1, 15000);
        const QJsonObject request = requestsTo(QStringLiteral("/email/send")).first().toObject();
        QCOMPARE(request.value("method").toString(), QStringLiteral("POST"));
        QVERIFY(request.value("status").toInt() < 300);
        QJsonObject body = request.value("body").toObject();
        const QString sender = system::ServiceRegistry::instance().find<user::UserService>()->selectedAccountEmail();
        // QJsonObject returns its keys sorted, so the expected list is alphabetical. Comparing the
        // whole list makes a field that is added or dropped fail here.
        QCOMPARE(body.keys(), (QStringList{"attachments", "bcc", "cc", "email_provider", "message", "send_from", "subject", "to"}));
        QCOMPARE(body.value("to").toString(), QStringLiteral("bo@example.org"));
        // A missing key would read as undefined, for which isNull() is false. The check therefore
        // asks for an explicit null in the request, not just for no value.
        QVERIFY(body.value("cc").isNull());
        QVERIFY(body.value("bcc").isNull());
        QCOMPARE(body.value("subject").toString(), QStringLiteral("Numbers for May"));
        // The three typed pieces join to plain text with the document's closing newline; the bold
        // word leaves no markup in this field.
        QCOMPARE(body.value("message").toString(), QStringLiteral("Hello bold world\n"));
        QCOMPARE(body.value("email_provider").toString(), QStringLiteral("GMAIL"));
        QCOMPARE(body.value("send_from").toString(), sender);
        const QJsonArray attachments = body.value("attachments").toArray();
        QCOMPARE(attachments.size(), 2);
        // Whole objects are compared, so an extra key in an attachment fails as well as a wrong
        // value.
        QCOMPARE(attachments[0].toObject(), (QJsonObject{{"name", "notes.txt"}, {"mimeType", "text/plain"},
                                                         {"base64Data", QString::fromLatin1(text.toBase64())}}));
        QCOMPARE(attachments[1].toObject(), (QJsonObject{{"name", "picture.png"}, {"mimeType", "image/png"},
                                                         {"base64Data", QString::fromLatin1(png.toBase64())}}));

        // The form closes, and the editor and the attachments are empty for the next message.
        QTRY_VERIFY(!named(QStringLiteral("composeForm")));
        QVERIFY(!mail()->isComposeSelected());
        QVERIFY(mail()->uploadedFiles().isEmpty());
        // An empty editor reads as a single newline, not as an empty string.
        QCOMPARE(editor()->plainText(), QStringLiteral("\n"));
    }

    // Checks that a reply takes its recipient and subject from the open message and goes to that
    // message's own path, so it does not add to the /email/send count that aForward relies on.
    void aReply()
    {
        const QJsonObject original = inboxMessage(0);
        const QString id = original.value("_id").toString();
        QVERIFY(!id.isEmpty());
        openMessage(id);
        // What the message view's Reply does.
        mail()->setIsReplyingEmail(true);
        // The reply flag is set first, so that it already holds when the form is created and fills
        // its fields.
        mail()->setIsComposeSelected(true);
        QTRY_VERIFY(named(QStringLiteral("composeForm")));
        QCOMPARE(input(QStringLiteral("toInput"))->property("text").toString(), original.value("received_from").toString());
        // The recipient of a reply is fixed, so the field is disabled and the focus starts in the
        // editor. That is why the text is typed without a click.
        QVERIFY(!input(QStringLiteral("toInput"))->isEnabled());
        QTRY_VERIFY(named(QStringLiteral("editorArea"))->hasActiveFocus());
        type(QStringLiteral("Thanks, agreed."));
        QTest::keyClick(window(), Qt::Key_Return, Qt::ControlModifier);

        const QString path = QStringLiteral("/email/%1/reply").arg(id);
        QTRY_COMPARE_WITH_TIMEOUT(requestsTo(path).size(), 1, 15000);
        const QJsonObject body = requestsTo(path).first().toObject().value("body").toObject();
        QCOMPARE(body.value("to").toString(), original.value("received_from").toString());
        QCOMPARE(body.value("subject").toString(), QStringLiteral("Re: ") + original.value("subject").toString());
        QCOMPARE(body.value("message").toString(), QStringLiteral("Thanks, agreed.\n"));
        QVERIFY(body.value("cc").isNull());
        QTRY_VERIFY(!named(QStringLiteral("composeForm")));
        QVERIFY(!mail()->isReplyingEmail());
        // A reply never leaves a draft behind.
        QTest::qWait(200);
        // Nothing can be polled for when the point is that no request comes, hence the fixed wait
        // before this. The list must be empty for the whole run so far, so this test has to come
        // before aHalfWrittenMessageBecomesADraft.
        QVERIFY(requestsTo(QStringLiteral("/email/draft/create")).isEmpty());
    }

    void aForward()
    {
        // Skips one message, so the forward works on another one than the reply did.
        const QJsonObject original = inboxMessage(1);
        const QString id = original.value("_id").toString();
        openMessage(id);
        const QString forwarded = mail()->selectedEmail()->textData();
        // An empty text would make the startsWith check below pass whatever was sent.
        QVERIFY(!forwarded.isEmpty());
        mail()->setIsForwardingEmail(true);
        mail()->setIsComposeSelected(true);
        QTRY_VERIFY(named(QStringLiteral("composeForm")));
        QCOMPARE(input(QStringLiteral("subjectInput"))->property("text").toString(),
                 QStringLiteral("fw: ") + original.value("subject").toString());
        QTRY_VERIFY(input(QStringLiteral("toInput"))->hasActiveFocus());
        type(QStringLiteral("cleo@example.org"));
        QTest::keyClick(window(), Qt::Key_Return, Qt::ControlModifier);

        // One send from the first test and this one make 2. A new test that sends and is placed
        // before this one changes the number.
        QTRY_COMPARE_WITH_TIMEOUT(requestsTo(QStringLiteral("/email/send")).size(), 2, 15000);
        const QJsonObject body = requestsTo(QStringLiteral("/email/send")).last().toObject().value("body").toObject();
        QCOMPARE(body.value("to").toString(), QStringLiteral("cleo@example.org"));
        QCOMPARE(body.value("subject").toString(), QStringLiteral("fw: ") + original.value("subject").toString());
        // Line ends are brought to \n before comparing, on a copy because replace() changes the
        // string in place. Normalising comes before left(20), since a \r\n within the first 20
        // characters would shift the cut.
        QVERIFY(body.value("message").toString().startsWith(QString(forwarded).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).left(20)));
        // The forwarded message's own attachments are not sent on.
        QCOMPARE(body.value("attachments").toArray().size(), 0);
        QTRY_VERIFY(!named(QStringLiteral("composeForm")));
    }

    void aHalfWrittenMessageBecomesADraft()
    {
        // Drafts are counted from here, so the check does not depend on what earlier tests
        // created.
        const int before = requestsTo(QStringLiteral("/email/draft/create")).size();
        openCompose();
        clickCenter(input(QStringLiteral("subjectInput")));
        type(QStringLiteral("Half written"));
        clickCenter(named(QStringLiteral("editorArea")));
        type(QStringLiteral("  to be continued  "));
        // Escape closes the form at once, and the draft is sent behind it. The form is therefore
        // waited for first and the request afterwards, with the longer limit.
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY(!named(QStringLiteral("composeForm")));

        QTRY_COMPARE_WITH_TIMEOUT(requestsTo(QStringLiteral("/email/draft/create")).size(), before + 1, 15000);
        const QJsonObject request = requestsTo(QStringLiteral("/email/draft/create")).last().toObject();
        QVERIFY(request.value("status").toInt() < 300);
        const QJsonObject body = request.value("body").toObject();
        QVERIFY(body.value("to").isNull());
        QCOMPARE(body.value("subject").toString(), QStringLiteral("Half written"));
        // A draft's text is trimmed at both ends: the two spaces on each side are gone, and so is
        // the closing newline that a sent message keeps.
        QCOMPARE(body.value("message").toString(), QStringLiteral("to be continued"));
        // The request alone shows what was asked for; this looks in the backend's mailbox for the
        // stored message with its DRAFT tag.
        bool found = false;
        for (const QJsonValue &value : m_backend.control("GET", QStringLiteral("emails")).toArray()) {
            const QJsonObject email = value.toObject();
            found = found || (email.value("subject").toString() == QStringLiteral("Half written") &&
                              email.value("tags").toArray().contains(QStringLiteral("DRAFT")));
        }
        QVERIFY(found);
        QTRY_COMPARE(editor()->plainText(), QStringLiteral("\n"));
    }

    // The backend fails the send: the form stays with everything in it, and a second try goes out.
    void aFailedSendKeepsTheFormWhole()
    {
        // With times set to 1 only the next send gets the 500, so the second try passes without
        // removing the fault.
        m_backend.control("POST", QStringLiteral("fault"),
                          {{"method", "POST"}, {"path", "/email/send"}, {"status", 500}, {"times", 1}});
        const int before = requestsTo(QStringLiteral("/email/send")).size();
        const QString notes = file(QStringLiteral("retry.txt"), "again");
        openCompose();
        QTRY_VERIFY(input(QStringLiteral("toInput"))->hasActiveFocus());
        type(QStringLiteral("dan@example.org"));
        m_platform->fileDialogs.openAnswer = {notes};
        clickCenter(named(QStringLiteral("attachFilesButton")));
        QTRY_COMPARE(mail()->uploadedFiles().size(), 1);
        clickCenter(named(QStringLiteral("editorArea")));
        type(QStringLiteral("Try this"));
        QTest::keyClick(window(), Qt::Key_Return, Qt::ControlModifier);

        // A failed request is logged like any other, so the first try raises the count by one and
        // the second by two.
        QTRY_COMPARE_WITH_TIMEOUT(requestsTo(QStringLiteral("/email/send")).size(), before + 1, 15000);
        QCOMPARE(requestsTo(QStringLiteral("/email/send")).last().toObject().value("status").toInt(), 500);
        // The backend logs the request before the program has dealt with the answer. Checking the
        // form while it is still busy would say nothing about what the failure leaves behind.
        QTRY_VERIFY(!named(QStringLiteral("composeForm"))->property("compose").value<QObject *>()->property("isBusy").toBool());
        QVERIFY(named(QStringLiteral("composeForm")));
        QVERIFY(mail()->isComposeSelected());
        QCOMPARE(input(QStringLiteral("toInput"))->property("text").toString(), QStringLiteral("dan@example.org"));
        QCOMPARE(editor()->plainText(), QStringLiteral("Try this\n"));
        QCOMPARE(mail()->uploadedFiles().size(), 1);

        // Nothing is typed or attached again, so this try can only send what the form kept.
        QTest::keyClick(window(), Qt::Key_Return, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(requestsTo(QStringLiteral("/email/send")).size(), before + 2, 15000);
        QVERIFY(requestsTo(QStringLiteral("/email/send")).last().toObject().value("status").toInt() < 300);
        QTRY_VERIFY(!named(QStringLiteral("composeForm")));
        QVERIFY(mail()->uploadedFiles().isEmpty());
    }
};

// QTEST_MAIN creates the GUI application that the window and its events need. The moc file is
// included below because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(ComposeEndToEndTest)
#include "tst_compose_e2e.moc"
