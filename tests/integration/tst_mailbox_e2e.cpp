// The mailbox as a signed-in user meets it: the whole program started as it starts for real (stored
// session, the local box in a temporary documents directory, the root view at 1400 x 900 offscreen)
// against the dev backend's demo mailbox, and driven with mouse and key events. Each function picks
// the messages it works on from what the backend holds, so the functions share the one running
// program but not their messages.

#include "AwaitTask.h"
#include "AppEndToEndTest.h"
#include "domain/email/EmailService.h"
#include "domain/email/MailTags.h"
#include "startup/AppStartup.h"
#include "domain/system/ServiceRegistry.h"
#include "store/HiveService.h"
#include "domain/user/SessionTokenStore.h"
#include "routes/RouteService.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace tovira;

namespace {

// ListView.PositionMode
constexpr int ContainMode = 4;

enum Folder { Inbox = 0, Trash = 2 };

bool hasTag(const QJsonObject &email, const QString &tag)
{
    return email.value(QStringLiteral("tags")).toArray().contains(tag);
}

// Listed in the inbox and in no other folder: the backend's shape noise gives some messages two
// folder tags, and a message that is also in the trash acts as trashed.
bool inboxOnly(const QJsonObject &message)
{
    return hasTag(message, email::tag::Inbox) && !hasTag(message, email::tag::Trash) &&
           !hasTag(message, email::tag::Spam) && !hasTag(message, email::tag::Sent) && !hasTag(message, email::tag::Draft);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class MailboxEndToEndTest : public AppEndToEndTest
{
    Q_OBJECT

    QQuickItem *listView() const { return named(QStringLiteral("emailListView")); }

    QString textOf(const QString &name) const
    {
        QQuickItem *item = named(name);
        return item ? item->property("text").toString() : QString();
    }

    // The row's content (the part that takes clicks and slides) if the list has made it.
    QQuickItem *preview(const QString &id) const
    {
        return itemsUnder(listView(), [&id](QQuickItem *item) {
            return item->objectName() == QLatin1String("emailPreview") && item->property("emailId").toString() == id;
        }).value(0);
    }

    // Scrolls the list so the whole row shows, and gives its content; null when the folder lacks it.
    QQuickItem *showRow(const QString &id)
    {
        const int row = rowOf(id);
        if (row < 0)
            return nullptr;
        QQuickItem *list = listView();
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, ContainMode));
        QQuickItem *shown = nullptr;
        const bool whole = QTest::qWaitFor([&] {
            shown = preview(id);
            if (!shown || shown->height() <= 0)
                return false;
            const QRectF box = shown->mapRectToItem(list, QRectF(0, 0, shown->width(), shown->height()));
            return box.top() >= -0.5 && box.bottom() <= list->height() + 0.5;
        }, 10000);
        return whole ? shown : nullptr;
    }

    // The status labels the row shows.
    QStringList labelsOf(const QString &id)
    {
        QStringList labels;
        for (QQuickItem *label : itemsUnder(showRow(id), [](QQuickItem *item) { return item->objectName() == QLatin1String("tagLabel"); }))
            labels << label->property("text").toString();
        return labels;
    }

    void click(QQuickItem *item, QPointF at)
    {
        QTest::mouseClick(window(), Qt::LeftButton, {}, item->mapToScene(at).toPoint());
    }

    void clickCenter(QQuickItem *item) { click(item, QPointF(item->width() / 2, item->height() / 2)); }

    // A click on the strip along the top of a row, clear of the avatar and the label strip.
    void clickRow(QQuickItem *row)
    {
        if (!row)
            QFAIL("the row is not in the shown folder, or the list did not bring it into view");
        click(row, QPointF(row->width() / 2, 8));
    }

    // Drags a row sideways by `distance` in small steps, as a hand would.
    void swipe(QQuickItem *row, qreal distance)
    {
        const QPoint start = row->mapToScene(QPointF(60, 8)).toPoint();
        QTest::mousePress(window(), Qt::LeftButton, {}, start);
        const int steps = 24;
        QPoint at = start;
        for (int step = 1; step <= steps; ++step) {
            at = start + QPoint(qRound(distance * step / steps), 0);
            QTest::mouseMove(window(), at, 5);
        }
        QTest::mouseRelease(window(), Qt::LeftButton, {}, at);
    }

    void chooseFolder(Folder folder)
    {
        QQuickItem *entry = named(QStringLiteral("menuEntry%1").arg(folder == Inbox ? 0 : 3));
        QVERIFY(entry);
        clickCenter(entry);
        QTRY_COMPARE(mail()->selectedEmailMenuValue(), int(folder));
    }

private slots:
    void initTestCase()
    {
        const QString failure = startSignedIn({QStringLiteral("--messages"), QStringLiteral("40"), QStringLiteral("--seed"),
                                               QStringLiteral("7"), QStringLiteral("--import-on-connect"),
                                               QStringLiteral("once"), QStringLiteral("--shape-noise")});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(routes::RouteService::instance().currentRoute(), QStringLiteral("/emails"));
        QVERIFY(showWindow());
    }

    void cleanupTestCase() { stopApp(); }

    void theDemoMailboxArrivesAndIsKept()
    {
        const int total = m_backend.control("GET", QStringLiteral("status")).toObject().value("messages").toInt();
        QVERIFY(total > 0);
        QTRY_COMPARE_WITH_TIMEOUT(mail()->emails()->count(), total, 30000);
        const int inbox = backendEmails([](const QJsonObject &e) { return hasTag(e, email::tag::Inbox); }).size();
        QTRY_VERIFY(listView());
        QTRY_COMPARE(listView()->property("count").toInt(), inbox);
        // Imported mail is not announced; only new mail is.
        QVERIFY(m_platform->notifications.shown.empty());

        auto *hive = system::ServiceRegistry::instance().find<system::HiveService>();
        QCOMPARE(awaitTask(hive->loadEmails()).size(), total);
        QVERIFY(QFileInfo(m_platform->documents.filePath(QStringLiteral("emails.box"))).size() > 0);
    }

    void openingAnUnreadMessageClearsItsLabelOnce()
    {
        const QList<QJsonObject> unread = backendEmails([](const QJsonObject &e) {
            return inboxOnly(e) && hasTag(e, email::tag::Unread);
        });
        QVERIFY(unread.size() >= 2);
        const QString first = unread.at(0).value("_id").toString();
        const QString second = unread.at(1).value("_id").toString();
        const QString removeTag = QStringLiteral("/email/%1/remove-tag");

        // The row's labels are drawn once the row is laid out.
        QTRY_VERIFY(labelsOf(first).contains(email::tag::Unread));
        clickRow(showRow(first));
        QTRY_COMPARE(mail()->selectedEmailId(), first);
        QTRY_COMPARE(textOf(QStringLiteral("emailSubject")), unread.at(0).value("subject").toString());
        QTRY_VERIFY(!labelsOf(first).contains(email::tag::Unread));

        const QJsonArray cleared = requestsFor(QStringLiteral("PUT"), removeTag.arg(first));
        QCOMPARE(cleared.size(), 1);
        QCOMPARE(cleared.first().toObject().value("body").toObject().value("tag").toString(), email::tag::Unread);
        QVERIFY(!hasTag(m_backend.email(first), email::tag::Unread));
        auto *hive = system::ServiceRegistry::instance().find<system::HiveService>();
        QVERIFY(!awaitTask(hive->getEmail(first))->hasTag(email::tag::Unread));

        // Open it again, then another unread one: the second message's request shows the backend has
        // heard everything the first message's second opening would have sent.
        clickRow(showRow(second));
        QTRY_COMPARE(mail()->selectedEmailId(), second);
        QTRY_VERIFY(!labelsOf(second).contains(email::tag::Unread));
        clickRow(showRow(first));
        QTRY_COMPARE(mail()->selectedEmailId(), first);
        const QString third = unread.value(2).value("_id").toString();
        QVERIFY(!third.isEmpty());
        clickRow(showRow(third));
        QTRY_COMPARE(requestsFor(QStringLiteral("PUT"), removeTag.arg(third)).size(), 1);
        QCOMPARE(requestsFor(QStringLiteral("PUT"), removeTag.arg(first)).size(), 1);
        QCOMPARE(requestsFor(QStringLiteral("PUT"), removeTag.arg(second)).size(), 1);
    }

    // The backend refuses the first read mark: the row stays unread, and the next opening asks again.
    void aRefusedReadMarkIsAskedAgain()
    {
        const QList<QJsonObject> unread = backendEmails([](const QJsonObject &e) {
            return inboxOnly(e) && hasTag(e, email::tag::Unread);
        });
        QVERIFY(unread.size() >= 2);
        const QString id = unread.at(0).value("_id").toString();
        const QString other = unread.at(1).value("_id").toString();
        const QString path = QStringLiteral("/email/%1/remove-tag").arg(id);
        m_backend.control("POST", QStringLiteral("fault"), {{"method", "PUT"}, {"path", path}, {"status", 500}, {"times", 1}});

        clickRow(showRow(id));
        QTRY_COMPARE(mail()->selectedEmailId(), id);
        QTRY_COMPARE(requestsFor(QStringLiteral("PUT"), path).size(), 1);
        QCOMPARE(requestsFor(QStringLiteral("PUT"), path).first().toObject().value("status").toInt(), 500);
        // Another message's read mark passing shows the refused one has been dealt with.
        clickRow(showRow(other));
        QTRY_VERIFY(!labelsOf(other).contains(email::tag::Unread));
        QVERIFY(labelsOf(id).contains(email::tag::Unread));
        QVERIFY(hasTag(m_backend.email(id), email::tag::Unread));

        clickRow(showRow(id));
        QTRY_VERIFY(!labelsOf(id).contains(email::tag::Unread));
        const QJsonArray asked = requestsFor(QStringLiteral("PUT"), path);
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked.last().toObject().value("status").toInt(), 200);
        QVERIFY(!hasTag(m_backend.email(id), email::tag::Unread));
    }

    void trashingThenDeletingFromTheTrash()
    {
        chooseFolder(Inbox);
        const QList<QJsonObject> plain = backendEmails([](const QJsonObject &e) {
            return inboxOnly(e) && !hasTag(e, email::tag::Unread) && !hasTag(e, email::tag::Pinned) &&
                   e.value("attachments").toArray().isEmpty();
        });
        QVERIFY(!plain.isEmpty());
        const QString id = plain.last().value("_id").toString();

        // Delete on the focused row moves it to the trash.
        QQuickItem *row = showRow(id);
        QVERIFY(row);
        row->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(row->hasActiveFocus());
        QTest::keyClick(window(), Qt::Key_Delete);
        QTRY_COMPARE(rowOf(id), -1); // at once; the backend hears of it when the notice has gone
        QTRY_COMPARE_WITH_TIMEOUT(requestsFor(QStringLiteral("PUT"), QStringLiteral("/email/trash/%1").arg(id)).size(), 1, 15000);
        QCOMPARE(m_backend.email(id).value("tags").toArray(), QJsonArray{email::tag::Trash});

        chooseFolder(Trash);
        QTRY_VERIFY(rowOf(id) >= 0);
        row = showRow(id);
        QVERIFY(row);
        QVERIFY(row->parentItem()->property("isTrashed").toBool());

        // Past three quarters of the width the row goes, and the message with it.
        swipe(row, row->width() * 0.85);
        const QString deletePath = QStringLiteral("/email/delete/%1").arg(id);
        QTRY_COMPARE_WITH_TIMEOUT(requestsFor(QStringLiteral("DELETE"), deletePath).size(), 1, 15000);
        QCOMPARE(requestsFor(QStringLiteral("DELETE"), deletePath).first().toObject().value("status").toInt(), 200);
        QTRY_COMPARE(rowOf(id), -1);
        QTRY_VERIFY(!preview(id));
        QVERIFY(m_backend.email(id).isEmpty());
        QVERIFY(!mail()->emails()->findById(id));
    }

    void attachmentsAreSavedAsTheBackendServesThem()
    {
        chooseFolder(Inbox);
        QList<QJsonObject> withFiles = backendEmails([](const QJsonObject &e) {
            return inboxOnly(e) && e.value("attachments").toArray().size() >= 2;
        });
        QVERIFY(!withFiles.isEmpty());
        std::stable_sort(withFiles.begin(), withFiles.end(), [](const QJsonObject &a, const QJsonObject &b) {
            return a.value("attachments").toArray().size() > b.value("attachments").toArray().size();
        });
        const QString id = withFiles.first().value("_id").toString();
        const QJsonArray attachments = withFiles.first().value("attachments").toArray();

        clickRow(showRow(id));
        QTRY_COMPARE(mail()->selectedEmailId(), id);
        QTRY_VERIFY(named(QStringLiteral("attachmentStrip")));
        QQuickItem *strip = named(QStringLiteral("attachmentStrip"));
        const QString firstId = attachments.first().toObject().value("attachmentId").toString();
        const QString firstName = attachments.first().toObject().value("filename").toString();
        QQuickItem *card = nullptr;
        QTRY_VERIFY((card = itemsUnder(strip, [&](QQuickItem *item) {
                         return item->property("attachmentId").toString() == firstId && item->isVisible();
                     }).value(0)));

        QTemporaryDir saved;
        const QString single = saved.filePath(QStringLiteral("single"));
        m_platform->fileDialogs.answer = single;
        clickCenter(card);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(single), 15000);
        QCOMPARE(m_platform->fileDialogs.asked.last(), firstName);
        const QByteArray expected = m_backend.attachmentBytes(id, firstId, m_token);
        QVERIFY(!expected.isEmpty());
        QCOMPARE(readFile(single), expected);

        QList<QByteArray> served;
        for (const QJsonValue &attachment : attachments)
            served << m_backend.attachmentBytes(id, attachment.toObject().value("attachmentId").toString(), m_token);
        m_platform->fileDialogs.answer = saved.filePath(QStringLiteral("everything"));
        clickCenter(named(QStringLiteral("downloadAll")));
        const QString archive = saved.filePath(QStringLiteral("everything.zip"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(archive), 15000);

        const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
        QVERIFY2(!unzip.isEmpty(), "scripts/bootstrap installs unzip");
        QProcess process;
        process.setWorkingDirectory(saved.path());
        process.start(unzip, {QStringLiteral("-q"), QStringLiteral("-d"), QStringLiteral("out"), archive});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);

        // Every attachment is in the archive byte for byte; a name met the first time is kept as it is.
        const QDir out(saved.filePath(QStringLiteral("out")));
        const QStringList files = out.entryList(QDir::Files);
        QCOMPARE(files.size(), attachments.size());
        QList<QByteArray> unpacked;
        for (const QString &file : files)
            unpacked << readFile(out.filePath(file));
        QList<QByteArray> servedSorted = served;
        std::sort(servedSorted.begin(), servedSorted.end());
        std::sort(unpacked.begin(), unpacked.end());
        QCOMPARE(unpacked, servedSorted);
        QStringList seen;
        for (int i = 0; i < attachments.size(); ++i) {
            const QString name = attachments.at(i).toObject().value("filename").toString();
            if (seen.contains(name))
                continue;
            seen << name;
            QCOMPARE(readFile(out.filePath(name)), served.at(i));
        }
    }

    void newMailShowsUpAndIsAnnounced()
    {
        chooseFolder(Inbox);
        const std::size_t before = m_platform->notifications.shown.size();
        const QJsonObject sent = m_backend.control("POST", QStringLiteral("new-mail"), {{"count", 1}}).toObject();
        QCOMPARE(sent.value("delivered").toInt(), 1);
        const QString id = sent.value("ids").toArray().first().toString();

        QTRY_VERIFY_WITH_TIMEOUT(rowOf(id) >= 0, 15000);
        QVERIFY(showRow(id));
        QVERIFY(labelsOf(id).contains(email::tag::Unread));
        QCOMPARE(m_platform->notifications.shown.size(), before + 1);
        const FakeNotifications::Shown &shown = m_platform->notifications.shown.back();
        QCOMPARE(shown.id, id);
        QCOMPARE(shown.title, QStringLiteral("Tovira - ") + m_backend.email(id).value("received_from").toString());
    }
};

QTEST_MAIN(MailboxEndToEndTest)
#include "tst_mailbox_e2e.moc"
