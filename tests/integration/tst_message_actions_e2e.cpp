// The actions on an open message as a user meets them: the whole program signed in against the dev
// backend's demo mailbox, in a real window on its own X server, clicked and typed at with xdotool
// (real pointer and key events through the X server, so focus and the window's own key handling are
// what a user gets). The backend's request log shows what left the program.

#include "AwaitTask.h"
#include "AppEndToEndTest.h"
#include "layout/ToviraSnackbar.h"
#include "domain/email/EmailService.h"
#include "domain/email/MailTags.h"
#include "startup/AppStartup.h"
#include "domain/system/ServiceRegistry.h"
#include "store/HiveService.h"
#include "widgets/text_editor/TextEditorController.h"
#include "domain/user/SessionTokenStore.h"
#include "routes/RouteService.h"

#include <QAbstractItemModel>
#include <QGuiApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace tovira;

namespace {

constexpr int ContainMode = 4; // ListView.PositionMode

QStringList tagsOf(const QJsonObject &email)
{
    QStringList tags;
    for (const QJsonValue &tag : email.value(QStringLiteral("tags")).toArray())
        tags << tag.toString();
    return tags;
}

// An X server of the test's own. The display is named here, spread by the test's pid, rather than
// picked by the server (-displayfd): a server picking its own display takes no lock, and two started
// side by side by tests running at once could share one. A named display is locked (/tmp/.X<n>-lock
// holds the server's pid) and a second server on it ends at once; the display is this test's once
// the server answers and the lock names it. It never resets (-noreset): a server resetting as its
// last client leaves drops the connections still being set up, the program's among them.
class XServer
{
public:
    bool start()
    {
        int number = 100 + int((getpid() * 13) % 800);
        for (int attempt = 0; attempt < 8; ++attempt) {
            if (startOnce(std::to_string(number)))
                return true;
            stop();
            number = 100 + (number - 100 + 97) % 800;
        }
        return false;
    }

    ~XServer() { stop(); }

private:
    bool startOnce(const std::string &number)
    {
        const std::string display = ":" + number;
        m_pid = fork();
        if (m_pid == 0) {
            execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset",
                   static_cast<char *>(nullptr));
            _exit(127);
        }
        if (m_pid < 0)
            return false;
        const std::string probe = "xdpyinfo -display " + display + " >/dev/null 2>&1";
        for (int i = 0; i < 200; ++i) {
            if (waitpid(m_pid, nullptr, WNOHANG) != 0) {
                m_pid = -1; // it ended: the display is another server's
                return false;
            }
            if (std::system(probe.c_str()) == 0) {
                if (waitpid(m_pid, nullptr, WNOHANG) != 0) {
                    m_pid = -1;
                    return false;
                }
                if (lockHolder(number) != m_pid)
                    return false;
                setenv("DISPLAY", display.c_str(), 1);
                return true;
            }
            usleep(50 * 1000);
        }
        return false;
    }

    // The pid written in the display's lock file (-1 when there is none).
    static pid_t lockHolder(const std::string &number)
    {
        FILE *lock = std::fopen(("/tmp/.X" + number + "-lock").c_str(), "r");
        if (!lock)
            return -1;
        long pid = -1;
        if (std::fscanf(lock, "%ld", &pid) != 1)
            pid = -1;
        std::fclose(lock);
        return static_cast<pid_t>(pid);
    }

    void stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }

    pid_t m_pid = -1;
};

} // namespace

class MessageActionsTest : public AppEndToEndTest
{
    Q_OBJECT

    QList<std::pair<int, QString>> m_notices;

    // Runs xdotool against our display and waits for it while the program keeps running.
    void xdo(const QStringList &arguments)
    {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), arguments);
        QVERIFY2(tool.waitForStarted(), "xdotool is missing");
        QVERIFY(QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 20000));
        QCOMPARE(tool.exitCode(), 0);
    }

    void clickAt(QQuickItem *item, QPointF at)
    {
        QVERIFY(item);
        const QPoint global = item->mapToGlobal(at).toPoint();
        xdo({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()), QStringLiteral("click"),
             QStringLiteral("1")});
    }

    void click(QQuickItem *item) { clickAt(item, QPointF(item->width() / 2, item->height() / 2)); }

    void keys(const QString &sequence) { xdo({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), sequence}); }

    QQuickItem *listView() const { return named(QStringLiteral("emailListView")); }

    // Brings the message's row into view and clicks it; the message opens.
    void openFromList(const QString &id)
    {
        const int row = rowOf(id);
        QVERIFY2(row >= 0, qPrintable(QStringLiteral("%1 is not in the shown folder").arg(id)));
        QMetaObject::invokeMethod(listView(), "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, ContainMode));
        QQuickItem *shown = nullptr;
        QVERIFY(QTest::qWaitFor([&] {
            shown = itemsUnder(listView(), [&id](QQuickItem *item) {
                return item->objectName() == QLatin1String("emailPreview") && item->property("emailId").toString() == id;
            }).value(0);
            if (!shown || shown->height() <= 0)
                return false;
            const QRectF box = shown->mapRectToItem(listView(), QRectF(0, 0, shown->width(), shown->height()));
            return box.top() >= -0.5 && box.bottom() <= listView()->height() + 0.5;
        }, 10000));
        clickAt(shown, QPointF(shown->width() / 2, 8));
        QTRY_COMPARE(mail()->selectedEmailId(), id);
        // The open message's view may be finished in this very turn: its actions are pressed once
        // they stay where they are drawn.
        QVERIFY(settled(QStringLiteral("replyAction")));
    }

    void chooseFolder(int entry, int folder)
    {
        // The folder menu is made in the frames after the list first shows.
        QQuickItem *menuEntry = settled(QStringLiteral("menuEntry%1").arg(entry));
        QVERIFY(menuEntry);
        click(menuEntry);
        QTRY_COMPARE(mail()->selectedEmailMenuValue(), folder);
    }

    // Messages of one folder that no earlier test function has used.
    QString unusedIn(const QString &tag)
    {
        for (const QJsonObject &email : backendEmails([&tag](const QJsonObject &e) { return tagsOf(e).contains(tag); })) {
            const QString id = email.value("_id").toString();
            if (!m_used.contains(id)) {
                m_used << id;
                return id;
            }
        }
        return {};
    }
    QStringList m_used;

    QQuickItem *field(const QString &box) const
    {
        return itemsUnder(named(box), [](QQuickItem *item) {
            return item->objectName() == QLatin1String("inputField");
        }).value(0);
    }

    // Types text with the keyboard, as a person would.
    void type(const QString &text) { xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text}); }

    // The last request to that path, with its body.
    QJsonObject lastRequest(const QString &method, const QString &path)
    {
        const QJsonArray all = requestsFor(method, path);
        return all.isEmpty() ? QJsonObject() : all.last().toObject();
    }

    QStringList storedTags(const QString &id)
    {
        auto *hive = system::ServiceRegistry::instance().find<system::HiveService>();
        const email::EmailPtr stored = awaitTask(hive->getEmail(id));
        return stored ? stored->tags : QStringList();
    }

private slots:
    void initTestCase()
    {
        connect(&api::ToviraSnackbar::instance(), &api::ToviraSnackbar::requested, this,
                [this](int kind, const QString &text) { m_notices.append({kind, text}); });
        const QString failure = startSignedIn({QStringLiteral("--messages"), QStringLiteral("40"), QStringLiteral("--seed"),
                                               QStringLiteral("11"), QStringLiteral("--import-on-connect"),
                                               QStringLiteral("once")});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(showWindow());
        QVERIFY(waitForWholeMailbox());
        QTRY_VERIFY(listView());
    }

    void cleanupTestCase() { stopApp(); }

    void init() { m_notices.clear(); }

    // Trash from the header of an inbox message: the view closes, and the message carries only
    // "TRASH" here, in the box file and on the backend.
    void trashClosesTheView()
    {
        chooseFolder(0, 0);
        const QString id = unusedIn(email::tag::Inbox);
        QVERIFY(!id.isEmpty());
        openFromList(id);
        QVERIFY(!named(QStringLiteral("moveAction")));
        click(named(QStringLiteral("trashAction")));
        QTRY_COMPARE(mail()->selectedEmailId(), QString());
        QTRY_VERIFY(named(QStringLiteral("noEmailSelected")));
        // Sent once the notice has gone without "Undo".
        QTRY_COMPARE_WITH_TIMEOUT(requestsFor("PUT", QStringLiteral("/email/trash/") + id).size(), 1, 15000);
        QCOMPARE(tagsOf(m_backend.email(id)), QStringList{email::tag::Trash});
        QCOMPARE(storedTags(id), QStringList{email::tag::Trash});
        QCOMPARE(rowOf(id), -1);
    }

    // The Delete key does the same while no text field has the focus.
    void deleteKeyTrashes()
    {
        chooseFolder(0, 0);
        const QString id = unusedIn(email::tag::Inbox);
        openFromList(id);
        clickAt(named(QStringLiteral("emailBody")), QPointF(20, 5));
        keys(QStringLiteral("Delete"));
        QTRY_COMPARE(mail()->selectedEmailId(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(tagsOf(m_backend.email(id)), QStringList{email::tag::Trash}, 15000);
    }

    // A message in the trash offers Move; its "Inbox" entry moves it back and closes the view.
    void moveBackToTheInbox()
    {
        chooseFolder(3, 2);
        const QString id = unusedIn(email::tag::Trash);
        QVERIFY(!id.isEmpty());
        openFromList(id);
        QVERIFY(!named(QStringLiteral("trashAction")));
        click(named(QStringLiteral("moveAction")));
        QTRY_VERIFY(named(QStringLiteral("moveToInboxEntry")));
        click(named(QStringLiteral("moveToInboxEntry")));
        QTRY_COMPARE(mail()->selectedEmailId(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(requestsFor("PUT", QStringLiteral("/email/move/inbox/") + id).size(), 1, 15000);
        QCOMPARE(tagsOf(m_backend.email(id)), QStringList{email::tag::Inbox});
        QCOMPARE(storedTags(id), QStringList{email::tag::Inbox});
        chooseFolder(0, 0);
        QTRY_VERIFY(rowOf(id) >= 0);
    }

    void composeWithAiAnnounces()
    {
        chooseFolder(0, 0);
        const QString id = unusedIn(email::tag::Inbox);
        openFromList(id);
        click(named(QStringLiteral("composeWithAiButton")));
        QTRY_COMPARE(m_notices.size(), 1);
        QCOMPARE(m_notices.first(), std::make_pair(int(api::ToviraSnackbar::Info), QStringLiteral("Coming soon!")));
        QCOMPARE(mail()->selectedEmailId(), id);
        QVERIFY(!mail()->isComposeSelected());
    }
    // Reply in the header opens the form as a reply: To and Subject filled, the focus in the editor;
    // what is typed goes out as the reply.
    void replyFromTheHeader()
    {
        chooseFolder(0, 0);
        const QString id = unusedIn(email::tag::Inbox);
        openFromList(id);
        const email::EmailPtr original = mail()->selectedEmail();
        click(named(QStringLiteral("replyAction")));
        QTRY_VERIFY(named(QStringLiteral("composeForm")));
        QCOMPARE(field(QStringLiteral("toInput"))->property("text").toString(), original->receivedFrom);
        QCOMPARE(field(QStringLiteral("subjectInput"))->property("text").toString(), QStringLiteral("Re: ") + original->subject());
        QTRY_VERIFY(named(QStringLiteral("editorArea")) && named(QStringLiteral("editorArea"))->hasActiveFocus());
        type(QStringLiteral("Sounds good."));
        keys(QStringLiteral("ctrl+Return"));

        const QString path = QStringLiteral("/email/%1/reply").arg(id);
        QTRY_COMPARE_WITH_TIMEOUT(requestsFor("POST", path).size(), 1, 15000);
        const QJsonObject body = lastRequest("POST", path).value("body").toObject();
        QCOMPARE(body.value("to").toString(), original->receivedFrom);
        QCOMPARE(body.value("subject").toString(), QStringLiteral("Re: ") + original->subject());
        QCOMPARE(body.value("message").toString(), QStringLiteral("Sounds good.\n"));
        QTRY_VERIFY(!named(QStringLiteral("composeForm")));
    }

    // Ctrl+L forwards: the form has the message's text and the focus in To; the forward goes out
    // with "fw: " and the forwarded body.
    void forwardByKey()
    {
        chooseFolder(0, 0);
        QString id;
        email::EmailPtr original;
        do {
            id = unusedIn(email::tag::Inbox);
            QVERIFY(!id.isEmpty());
            original = mail()->emails()->findById(id);
        } while (!original || original->subject().isEmpty() || original->textData().trimmed().isEmpty());
        openFromList(id);
        clickAt(named(QStringLiteral("emailBody")), QPointF(20, 5));
        keys(QStringLiteral("ctrl+l"));
        QTRY_VERIFY(named(QStringLiteral("composeForm")));
        QTRY_VERIFY(field(QStringLiteral("toInput")) && field(QStringLiteral("toInput"))->hasActiveFocus());
        QCOMPARE(field(QStringLiteral("subjectInput"))->property("text").toString(), QStringLiteral("fw: ") + original->subject());
        const int sentBefore = requestsFor("POST", QStringLiteral("/email/send")).size();
        type(QStringLiteral("cleo@example.org"));
        keys(QStringLiteral("ctrl+Return"));

        QTRY_COMPARE_WITH_TIMEOUT(requestsFor("POST", QStringLiteral("/email/send")).size(), sentBefore + 1, 15000);
        const QJsonObject body = lastRequest("POST", QStringLiteral("/email/send")).value("body").toObject();
        QCOMPARE(body.value("to").toString(), QStringLiteral("cleo@example.org"));
        QCOMPARE(body.value("subject").toString(), QStringLiteral("fw: ") + original->subject());
        const QString firstLine = QString(original->textData()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(body.value("message").toString().startsWith(firstLine), qPrintable(body.value("message").toString().left(80)));
        QTRY_VERIFY(!named(QStringLiteral("composeForm")));
    }

    // The quick reply under the message, with a file dropped on its editor: the reply carries the
    // text and the file; afterwards the editor and the strip are empty and the message stays open.
    void quickReplyWithAFile()
    {
        chooseFolder(0, 0);
        const QString id = unusedIn(email::tag::Inbox);
        openFromList(id);
        const email::EmailPtr original = mail()->selectedEmail();
        dropFiles(named(QStringLiteral("editorArea")), {file(QStringLiteral("minutes.txt"), "minutes of the meeting")});
        QTRY_VERIFY(named(QStringLiteral("quickReplyFiles")));
        click(named(QStringLiteral("editorArea")));
        QTRY_VERIFY(named(QStringLiteral("editorArea"))->hasActiveFocus());
        type(QStringLiteral("Minutes attached."));
        click(named(QStringLiteral("quickReplyButton")));

        const QString path = QStringLiteral("/email/%1/reply").arg(id);
        QTRY_COMPARE_WITH_TIMEOUT(requestsFor("POST", path).size(), 1, 15000);
        const QJsonObject body = lastRequest("POST", path).value("body").toObject();
        QCOMPARE(body.value("to").toString(), original->receivedFrom);
        QCOMPARE(body.value("subject").toString(), QStringLiteral("Re: ") + original->subject());
        QCOMPARE(body.value("message").toString(), QStringLiteral("Minutes attached.\n"));
        const QJsonArray files = body.value("attachments").toArray();
        QCOMPARE(files.size(), 1);
        QCOMPARE(files.first().toObject().value("name").toString(), QStringLiteral("minutes.txt"));
        QTRY_VERIFY(editor()->isEmpty());
        QTRY_VERIFY(!named(QStringLiteral("quickReplyFiles")));
        QVERIFY(mail()->uploadedFiles().isEmpty());
        QCOMPARE(mail()->selectedEmailId(), id);
    }

    // A quick reply the backend refuses keeps the text and the file, and says so; Ctrl+Return sends
    // it again once the backend takes it. An empty editor sends nothing.
    void failingQuickReplyKeepsTheText()
    {
        chooseFolder(0, 0);
        const QString id = unusedIn(email::tag::Inbox);
        openFromList(id);
        const QString path = QStringLiteral("/email/%1/reply").arg(id);

        click(named(QStringLiteral("quickReplyButton")));
        QTRY_VERIFY(!m_notices.isEmpty());
        QCOMPARE(m_notices.last().second, QStringLiteral("Nothing to send: write a reply or attach a file."));
        QTest::qWait(300);
        QCOMPARE(requestsFor("POST", path).size(), 0);

        m_backend.control("POST", QStringLiteral("fault"), {{"method", "POST"}, {"path", path}, {"status", 500}, {"times", 1}});
        dropFiles(named(QStringLiteral("editorArea")), {file(QStringLiteral("draft.txt"), "a long draft")});
        click(named(QStringLiteral("editorArea")));
        type(QStringLiteral("Please keep this."));
        click(named(QStringLiteral("quickReplyButton")));
        QTRY_COMPARE_WITH_TIMEOUT(requestsFor("POST", path).size(), 1, 15000);
        QTRY_COMPARE(m_notices.last().second, email::EmailService::replyFailedText());
        QCOMPARE(editor()->plainText(), QStringLiteral("Please keep this.\n"));
        QCOMPARE(mail()->uploadedFiles().size(), 1);
        QVERIFY(named(QStringLiteral("quickReplyFiles")));

        click(named(QStringLiteral("editorArea")));
        keys(QStringLiteral("ctrl+Return"));
        QTRY_COMPARE_WITH_TIMEOUT(requestsFor("POST", path).size(), 2, 15000);
        QCOMPARE(lastRequest("POST", path).value("body").toObject().value("message").toString(), QStringLiteral("Please keep this.\n"));
        QTRY_VERIFY(editor()->isEmpty());
        QVERIFY(mail()->uploadedFiles().isEmpty());
    }

    // "Undo" on the notice puts a trashed message back where it was; the backend and the box never
    // hear of the trash, not even after the notice's time.
    void undoOnTheNoticeKeepsTheMessage()
    {
        chooseFolder(0, 0);
        const QString id = unusedIn(email::tag::Inbox);
        openFromList(id);
        const QStringList before = mail()->selectedEmail()->tags;
        click(named(QStringLiteral("trashAction")));
        QTRY_COMPARE(rowOf(id), -1);
        // Its notice may wait behind the notices of earlier tests.
        QTRY_COMPARE_WITH_TIMEOUT(api::ToviraSnackbar::instance().text(), QStringLiteral("Email moved to trash."), 30000);
        QTRY_VERIFY(named(QStringLiteral("noticeAction")));
        // The notice slides in; click its action once it stands still.
        QQuickItem *action = named(QStringLiteral("noticeAction"));
        QTRY_VERIFY(action->mapToScene(QPointF(0, 0)).y() > 15);
        QTest::qWait(1100);
        click(action);
        QTRY_VERIFY(rowOf(id) >= 0);
        QTRY_COMPARE(mail()->selectedEmailId(), id);
        QCOMPARE(mail()->selectedEmail()->tags, before);
        QTest::qWait(8000); // longer than the notice would have stayed
        QCOMPARE(requestsFor("PUT", QStringLiteral("/email/trash/") + id).size(), 0);
        QCOMPARE(tagsOf(m_backend.email(id)), before);
        QCOMPARE(storedTags(id), before);
    }

    // Shift+Delete asks first; Return deletes, and Ctrl+Z brings the message back before anything
    // reached the backend.
    void deleteForGoodAsksAndCtrlZUndoes()
    {
        chooseFolder(0, 0);
        const QString id = unusedIn(email::tag::Inbox);
        openFromList(id);
        clickAt(named(QStringLiteral("emailBody")), QPointF(20, 5));
        keys(QStringLiteral("shift+Delete"));
        QTRY_VERIFY(named(QStringLiteral("confirmDelete")) && named(QStringLiteral("confirmDelete"))->hasActiveFocus());
        QVERIFY(mail()->emails()->containsId(id));
        keys(QStringLiteral("Return"));
        QTRY_VERIFY(!mail()->emails()->containsId(id));
        QTRY_COMPARE(mail()->selectedEmailId(), QString());
        keys(QStringLiteral("ctrl+z"));
        QTRY_VERIFY(mail()->emails()->containsId(id));
        QTRY_VERIFY(rowOf(id) >= 0);
        QTest::qWait(8000);
        const QString deletePath = QStringLiteral("/email/delete/") + id;
        QCOMPARE(requestsFor("DELETE", deletePath).size(), 0);
        QVERIFY(!m_backend.email(id).isEmpty());
        QVERIFY(!storedTags(id).isEmpty());
    }

    // Escape on the delete question keeps the message; a deletion that is not undone reaches the
    // backend once its notice has gone.
    void deleteForGoodIsSentWhenNotUndone()
    {
        chooseFolder(0, 0);
        const QString id = unusedIn(email::tag::Inbox);
        openFromList(id);
        clickAt(named(QStringLiteral("emailBody")), QPointF(20, 5));
        keys(QStringLiteral("shift+Delete"));
        QTRY_VERIFY(named(QStringLiteral("confirmDelete")));
        keys(QStringLiteral("Escape"));
        QTRY_VERIFY(!named(QStringLiteral("confirmDelete")));
        QVERIFY(mail()->emails()->containsId(id));
        QCOMPARE(mail()->selectedEmailId(), id);

        clickAt(named(QStringLiteral("emailBody")), QPointF(20, 5));
        keys(QStringLiteral("shift+Delete"));
        QTRY_VERIFY(named(QStringLiteral("confirmDelete")));
        click(named(QStringLiteral("confirmDelete")));
        QTRY_VERIFY(!mail()->emails()->containsId(id));
        const QString deletePath = QStringLiteral("/email/delete/") + id;
        QTRY_COMPARE_WITH_TIMEOUT(requestsFor("DELETE", deletePath).size(), 1, 15000);
        QTRY_VERIFY(m_backend.email(id).isEmpty());
        QTRY_VERIFY(storedTags(id).isEmpty());
    }
};

int main(int argc, char **argv)
{
    XServer server;
    if (!server.start()) {
        fprintf(stderr, "could not start Xvfb\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    MessageActionsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_message_actions_e2e.moc"
