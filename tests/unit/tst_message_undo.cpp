// Changes that can be taken back: a trash, a move or a deletion shows in the list at once but reaches
// the store and the backend only when its notice has gone without "Undo"; another change or the end of
// the program sends it at once; a pin is sent at once and undone by the reverse call.

#include "MailTestFixture.h"
#include "AwaitTask.h"
#include "layout/ToviraSnackbar.h"
#include "domain/auth/JwtService.h"
#include "domain/email/EmailService.h"
#include "domain/email/MailTags.h"
#include "domain/system/BackgroundTasks.h"
#include "domain/system/ServiceRegistry.h"
#include "domain/user/SessionTokenStore.h"
#include "domain/user/UserService.h"
#include "layout/ShellActions.h"
#include "pages/email/details/MessageUndo.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace tovira;
using email::Email;
using email::EmailPtr;
using email::EmailService;
using pages::MessageUndo;

namespace {

EmailPtr record(const QString &id, const QStringList &tags)
{
    return Email::fromJson(QJsonObject{
        {QStringLiteral("_id"), id},
        {QStringLiteral("subject"), QStringLiteral("Subject ") + id},
        {QStringLiteral("received_from"), QStringLiteral("ana@example.org")},
        {QStringLiteral("received_date"), QStringLiteral("2024-05-01T10:00:00.000Z")},
        {QStringLiteral("tags"), QJsonArray::fromStringList(tags)},
    });
}

enum class Action { Trash, Move, Delete };
enum class Ending { TimeRunsOut, TappedAway, UndoOnNotice, UndoKey };

} // namespace

Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(Ending)

class MessageUndoTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<MailTestFixture> m_fx;

    api::ToviraSnackbar &notices() { return api::ToviraSnackbar::instance(); }
    MessageUndo &undo() { return MessageUndo::instance(); }

    EmailPtr keep(const QString &id, const QStringList &tags)
    {
        EmailPtr email = record(id, tags);
        m_fx->keep(email);
        return email;
    }

    // Lets every send that was started reach the store and the backend.
    void settle() { QVERIFY(system::waitForBackgroundTasks(std::chrono::seconds(5))); }

private slots:
    void init()
    {
        m_fx = std::make_unique<MailTestFixture>(MailTestFixture::Service::Registered);
        settle(); // the start load of an empty store
        m_fx->store().calls.clear();
        m_fx->notices().clear();
    }

    void cleanup()
    {
        m_fx.reset();
    }

    void heldUntilTheNoticeGoes_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<Ending>("ending");
        const struct
        {
            const char *name;
            Action action;
        } actions[] = {{"trash", Action::Trash}, {"move", Action::Move}, {"delete", Action::Delete}};
        const struct
        {
            const char *name;
            Ending ending;
        } endings[] = {{"time runs out", Ending::TimeRunsOut},
                       {"tapped away", Ending::TappedAway},
                       {"undo on the notice", Ending::UndoOnNotice},
                       {"undo key", Ending::UndoKey}};
        for (const auto &action : actions) {
            for (const auto &ending : endings)
                QTest::addRow("%s, %s", action.name, ending.name) << action.action << ending.ending;
        }
    }

    // The list changes at once and nothing is stored or sent while the notice shows. When the notice
    // goes without an undo the store and then the backend learn of the change; an undo puts the
    // message back exactly as it was (its unread and pinned marks too, and open again when it was
    // open), and nothing is ever stored or sent.
    void heldUntilTheNoticeGoes()
    {
        QFETCH(Action, action);
        QFETCH(Ending, ending);
        const QStringList before = action == Action::Move ? QStringList{email::tag::Trash, email::tag::Unread}
                                                          : QStringList{email::tag::Inbox, email::tag::Unread, email::tag::Pinned};
        const EmailPtr email = keep(QStringLiteral("a"), before);
        m_fx->service().updateSelectedEmail(email);

        QString storeCall, request, text;
        switch (action) {
        case Action::Trash:
            undo().trash(QStringLiteral("a"));
            QCOMPARE(email->tags, QStringList{email::tag::Trash});
            QVERIFY(m_fx->service().emails()->containsId(QStringLiteral("a")));
            storeCall = QStringLiteral("trash a");
            request = QStringLiteral("PUT /email/trash/a");
            text = MessageUndo::trashedText();
            break;
        case Action::Move:
            undo().moveToInbox(QStringLiteral("a"));
            QCOMPARE(email->tags, QStringList{email::tag::Inbox});
            storeCall = QStringLiteral("inbox a");
            request = QStringLiteral("PUT /email/move/inbox/a");
            text = MessageUndo::movedText();
            break;
        case Action::Delete:
            undo().deleteForGood(QStringLiteral("a"));
            QVERIFY(!m_fx->service().emails()->containsId(QStringLiteral("a")));
            storeCall = QStringLiteral("delete a");
            request = QStringLiteral("DELETE /email/delete/a");
            text = MessageUndo::deletedText();
            break;
        }
        QVERIFY(m_fx->service().selectedEmailId().isEmpty());
        QCOMPARE(m_fx->notices(), QStringList{QStringLiteral("success ") + text});
        QCOMPARE(notices().actionLabel(), QStringLiteral("Undo"));
        QVERIFY(undo().canUndo());
        QTest::qWait(20);
        QVERIFY(m_fx->store().calls.isEmpty());
        QVERIFY(m_fx->transport().sent.isEmpty());

        switch (ending) {
        case Ending::TimeRunsOut:
            notices().finishCurrent();
            break;
        case Ending::TappedAway:
            notices().dismissCurrent();
            break;
        case Ending::UndoOnNotice:
            notices().triggerAction();
            break;
        case Ending::UndoKey:
            undo().undo();
            QVERIFY2(!notices().hasNotice(), "the notice goes with the undo");
            break;
        }
        QVERIFY(!undo().canUndo());
        settle();

        if (ending == Ending::UndoOnNotice || ending == Ending::UndoKey) {
            QCOMPARE(email->tags, before);
            QCOMPARE(m_fx->service().emails()->findById(QStringLiteral("a")), email);
            QCOMPARE(m_fx->service().selectedEmailId(), QStringLiteral("a"));
            QVERIFY(m_fx->store().calls.isEmpty());
            QVERIFY(m_fx->transport().sent.isEmpty());
            // The notice that went with the undo does not send it later.
            notices().finishCurrent();
            settle();
            QVERIFY(m_fx->transport().sent.isEmpty());
        } else {
            QCOMPARE(m_fx->store().calls, QStringList{storeCall});
            QCOMPARE(m_fx->transport().sent, QStringList{request});
            QVERIFY(m_fx->service().selectedEmailId().isEmpty());
            if (action == Action::Delete)
                QVERIFY(!m_fx->store().stored(QStringLiteral("a")));
            else
                QCOMPARE(m_fx->store().stored(QStringLiteral("a"))->tags, email->tags);
        }
        QCOMPARE(m_fx->notices().size(), 1); // no second confirmation when the change is sent
    }

    // A second change sends the held one at once and takes its notice away, so the notice on screen
    // is always the one that "Undo" acts on.
    void aNewChangeSendsTheHeldOne()
    {
        const EmailPtr a = keep(QStringLiteral("a"), {email::tag::Inbox});
        const EmailPtr b = keep(QStringLiteral("b"), {email::tag::Inbox});
        undo().trash(QStringLiteral("a"));
        undo().deleteForGood(QStringLiteral("b"));
        settle();
        QCOMPARE(m_fx->transport().sent, QStringList{QStringLiteral("PUT /email/trash/a")});
        QCOMPARE(notices().text(), MessageUndo::deletedText());
        QCOMPARE(notices().pendingCount(), 0);

        undo().undo();
        QCOMPARE(m_fx->service().emails()->findById(QStringLiteral("b")), b);
        QCOMPARE(a->tags, QStringList{email::tag::Trash}); // only the last change is taken back
        QVERIFY(!undo().canUndo());
        undo().undo(); // nothing left to take back
        settle();
        QCOMPARE(m_fx->transport().sent, QStringList{QStringLiteral("PUT /email/trash/a")});
    }

    // A change whose notice still waits behind another one is taken back from the queue.
    void undoWhileTheNoticeWaits()
    {
        keep(QStringLiteral("a"), {email::tag::Inbox});
        api::ToviraSnackbar::showErrorSnackbar(QStringLiteral("Something went wrong."));
        undo().trash(QStringLiteral("a"));
        QCOMPARE(notices().pendingCount(), 1);
        undo().undo();
        QCOMPARE(notices().pendingCount(), 0);
        notices().finishCurrent();
        QVERIFY(!notices().hasNotice());
        settle();
        QVERIFY(m_fx->transport().sent.isEmpty());
    }

    // The program ends while a change is held: it is sent, and the end waits until the backend has
    // answered.
    void quitSendsTheHeldChange()
    {
        keep(QStringLiteral("a"), {email::tag::Inbox});
        undo().trash(QStringLiteral("a"));
        undo().commitBeforeQuit(std::chrono::seconds(5));
        QCOMPARE(undo().sendingCount(), 0);
        QCOMPARE(m_fx->store().calls, QStringList{QStringLiteral("trash a")});
        QCOMPARE(m_fx->transport().sent, QStringList{QStringLiteral("PUT /email/trash/a")});
        QVERIFY(!undo().canUndo());
        undo().commitBeforeQuit(std::chrono::seconds(5)); // nothing held: returns at once
        QCOMPARE(m_fx->transport().sent.size(), 1);
    }

    // A log-out while a change is held sends it first, while the session that requests need lasts.
    void logOutSendsTheHeldChangeFirst()
    {
        system::ServiceRegistry::instance().put(std::make_unique<user::UserService>(std::make_unique<auth::JwtService>()));
        settle();
        keep(QStringLiteral("a"), {email::tag::Inbox});
        undo().trash(QStringLiteral("a"));
        awaitTask(layout::ShellActions::instance().logUserOutSteps());
        QCOMPARE(m_fx->transport().sent, QStringList{QStringLiteral("PUT /email/trash/a")});
        QCOMPARE(m_fx->store().calls, QStringList{QStringLiteral("trash a")});
        QVERIFY(!m_fx->platform().secureStore.entries.contains(user::SessionTokenStore::key()));
        QVERIFY(!undo().canUndo());
    }

    void pinIsSentAtOnceAndUndoneByTheReverseCall_data()
    {
        QTest::addColumn<bool>("pinned");
        QTest::newRow("pin") << false;
        QTest::newRow("unpin") << true;
    }

    void pinIsSentAtOnceAndUndoneByTheReverseCall()
    {
        QFETCH(bool, pinned);
        const QStringList tags = pinned ? QStringList{email::tag::Inbox, email::tag::Pinned} : QStringList{email::tag::Inbox};
        const EmailPtr email = keep(QStringLiteral("a"), tags);
        if (pinned)
            undo().unpin(QStringLiteral("a"));
        else
            undo().pin(QStringLiteral("a"));
        settle();
        const QString first = pinned ? QStringLiteral("PUT /email/unpin/a") : QStringLiteral("PUT /email/pin/a");
        const QString reverse = pinned ? QStringLiteral("PUT /email/pin/a") : QStringLiteral("PUT /email/unpin/a");
        QCOMPARE(m_fx->transport().sent, QStringList{first});
        QCOMPARE(email->hasTag(email::tag::Pinned), !pinned);
        QCOMPARE(m_fx->notices(), QStringList{QStringLiteral("success ") + (pinned ? MessageUndo::unpinnedText() : MessageUndo::pinnedText())});

        notices().triggerAction();
        settle();
        QCOMPARE(m_fx->transport().sent, (QStringList{first, reverse}));
        QCOMPARE(email->hasTag(email::tag::Pinned), pinned);
        QCOMPARE(m_fx->notices().size(), 1);
    }

    void guardsHoldNothing_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QStringList>("expectedNotices");
        QTest::newRow("trash a trashed message") << "trash" << QStringList{email::tag::Trash}
                                                 << QStringList{QStringLiteral("error Email already in trash.")};
        QTest::newRow("move an inbox message") << "move" << QStringList{email::tag::Inbox} << QStringList{};
        QTest::newRow("pin a pinned message") << "pin" << QStringList{email::tag::Inbox, email::tag::Pinned}
                                              << QStringList{QStringLiteral("error Email already pinned.")};
        QTest::newRow("unpin a message not pinned") << "unpin" << QStringList{email::tag::Inbox}
                                                    << QStringList{QStringLiteral("error Email is not pinned.")};
        QTest::newRow("trash an unknown id") << "trash-unknown" << QStringList{email::tag::Inbox} << QStringList{};
    }

    // A change that cannot be made holds nothing, sends nothing, and leaves a held change alone.
    void guardsHoldNothing()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, tags);
        QFETCH(QStringList, expectedNotices);
        keep(QStringLiteral("held"), {email::tag::Inbox});
        undo().trash(QStringLiteral("held"));
        m_fx->notices().clear();
        const EmailPtr email = keep(QStringLiteral("a"), tags);

        if (operation == QLatin1String("trash"))
            undo().trash(QStringLiteral("a"));
        else if (operation == QLatin1String("move"))
            undo().moveToInbox(QStringLiteral("a"));
        else if (operation == QLatin1String("pin"))
            undo().pin(QStringLiteral("a"));
        else if (operation == QLatin1String("unpin"))
            undo().unpin(QStringLiteral("a"));
        else
            undo().trash(QStringLiteral("nobody"));
        settle();

        QCOMPARE(m_fx->notices(), expectedNotices);
        QCOMPARE(email->tags, tags);
        QVERIFY(m_fx->transport().sent.isEmpty());
        QCOMPARE(notices().text(), MessageUndo::trashedText());
        undo().undo();
        QCOMPARE(m_fx->service().emails()->findById(QStringLiteral("held"))->tags, QStringList{email::tag::Inbox});
    }
};

QTEST_GUILESS_MAIN(MessageUndoTest)
#include "tst_message_undo.moc"
