// Every list model the views bind to, watched by QAbstractItemModelTester while the mailbox changes
// under it in each way the program changes it: records arriving, going, retagged in place, replaced
// wholesale, and the folder, the search and the source switched. After each change the message list
// of a folder, kept up to date row by row, must hold exactly the rows that a list built afresh over
// the same mailbox holds, in the same order.

#include "domain/email/EmailListModel.h"
#include "domain/email/SelectedEmailMenu.h"
#include "pages/email/list/GroupedEmailModel.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QTest>

#include <ctime>
#include <functional>

using namespace tovira;
using email::Email;
using email::EmailListModel;
using email::EmailPtr;
using pages::GroupedEmailModel;

namespace {

// Builds a record the way the tests need it. The date goes through its setter, so text that does
// not parse, such as "soon", can be given too. The shared pointer matters: the tests later compare
// records by pointer and change them in place through it.
EmailPtr mail(const QString &id, const QString &date, QStringList tags, const QString &subject = QString())
{
    auto email = std::make_shared<Email>();
    email->id = id;
    email->setReceivedDate(date);
    email->tags = std::move(tags);
    email->setSubject(subject);
    return email;
}

// Sunday 2026-12-13, 15:00 UTC, and a mailbox that spans every day group, a pinned message in two
// folders, a date that does not parse and a trashed message.
const QDateTime now(QDate(2026, 12, 13), QTime(15, 0), Qt::UTC);

// Makes new records on each call, so a data row that retags or redates one in place leaves nothing
// behind for the next. "pinned-sent", "today" and "same-instant" share one instant, which puts the
// order of equal dates to the test as well.
QList<EmailPtr> mailbox()
{
    return {
        mail("old", "2026-11-01T10:00:00Z", {"INBOX"}, "Quarterly report"),
        mail("thu", "2026-12-10T09:00:00Z", {"INBOX", "UNREAD"}),
        mail("sat", "2026-12-12T09:00:00Z", {"INBOX"}, "Weekend report"),
        mail("sat-late", "2026-12-12T20:00:00Z", {"INBOX"}),
        mail("pinned-old", "2026-10-01T10:00:00Z", {"INBOX", "PINNED"}),
        mail("pinned-sent", "2026-12-13T08:00:00Z", {"SENT", "PINNED"}),
        mail("today", "2026-12-13T08:00:00Z", {"INBOX"}),
        mail("same-instant", "2026-12-13T08:00:00Z", {"INBOX"}),
        mail("broken-date", "soon", {"INBOX"}),
        mail("trash", "2026-12-13T09:00:00Z", {"TRASH"}),
    };
}

// Flattens the list to "group:id" strings. Comparing those catches a row left under a stale group
// as well as one in the wrong place.
QStringList rowsOf(const GroupedEmailModel &model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows << model.groupAt(row) + QLatin1Char(':') + model.emailAt(row)->id;
    return rows;
}

// What one change may act on. The list is declared after both mailboxes and so is destroyed before
// them, while the model it may still have as its source is alive.
struct Models
{
    EmailListModel mailbox;
    EmailListModel otherMailbox;
    GroupedEmailModel list;
    QDateTime today = now; // the list's "now"

    // Retags a record in place and says so, as the mail service does.
    void retag(const QString &id, QStringList tags)
    {
        // The id has to be in the mailbox, because the result is dereferenced directly. Assigning
        // the tags sends no signal by itself; the list learns of it through notifyChanged.
        EmailPtr email = mailbox.findById(id);
        email->tags = std::move(tags);
        mailbox.notifyChanged({email});
    }
};

// One data row: the name becomes part of the row's name, and the function is run on a filled set
// of models between the first build of the list and the comparison.
struct Change
{
    const char *name;
    std::function<void(Models &)> apply;
};

// The table is built once, and the test data carries an index into it. The functions capture
// nothing and make their records when called, so each run starts from the same state.
const QList<Change> &changes()
{
    static const QList<Change> all = {
        {"a message arrives in the folder", [](Models &m) { m.mailbox.append({mail("new", "2026-12-13T14:00:00Z", {"INBOX"})}); }},
        {"a message arrives in another folder", [](Models &m) { m.mailbox.append({mail("new", "2026-12-13T14:00:00Z", {"SENT"})}); }},
        {"a batch arrives, out of date order",
         [](Models &m) {
             // In date order these would be n1, n4, n2, n3. n4 also ties with the 08:00 records
             // already there, and n3 is in a folder of its own.
             m.mailbox.append({mail("n1", "2026-12-01T10:00:00Z", {"INBOX"}), mail("n2", "2026-12-13T10:00:00Z", {"INBOX"}),
                               mail("n3", "2026-12-12T10:00:00Z", {"SPAM"}), mail("n4", "2026-12-13T08:00:00Z", {"INBOX"})});
         }},
        {"a message arrives again under a known id",
         [](Models &m) { m.mailbox.append({mail("sat", "2026-12-12T09:00:00Z", {"INBOX"})}); }},
        {"a listed message goes", [](Models &m) { m.mailbox.removeById(QStringLiteral("sat")); }},
        {"the first row goes", [](Models &m) { m.mailbox.removeById(QStringLiteral("pinned-old")); }},
        {"an unlisted message goes", [](Models &m) { m.mailbox.removeById(QStringLiteral("trash")); }},
        {"a pin moves the row to the top", [](Models &m) { m.retag(QStringLiteral("thu"), {"INBOX", "PINNED"}); }},
        {"an unpin moves it back to its day", [](Models &m) { m.retag(QStringLiteral("pinned-old"), {"INBOX"}); }},
        {"a read mark keeps the row", [](Models &m) { m.retag(QStringLiteral("thu"), {"INBOX"}); }},
        {"a trash takes the row out", [](Models &m) { m.retag(QStringLiteral("today"), {"TRASH"}); }},
        {"a restore brings a row in", [](Models &m) { m.retag(QStringLiteral("trash"), {"INBOX"}); }},
        {"a new date moves the row",
         [](Models &m) {
             // Moves the oldest unpinned date, 1 November, to noon on the current day, so both the
             // place and the day group have to change.
             EmailPtr email = m.mailbox.findById(QStringLiteral("old"));
             email->setReceivedDate(QStringLiteral("2026-12-13T12:00:00Z"));
             m.mailbox.notifyChanged({email});
         }},
        {"records changed without saying which",
         [](Models &m) {
             // Three different effects under one notification that names no record: "sat" leaves
             // the inbox, "trash" enters it pinned, and "thu" moves from 10 December to 14:30 on
             // the 13th.
             m.mailbox.findById(QStringLiteral("sat"))->tags = {"TRASH"};
             m.mailbox.findById(QStringLiteral("trash"))->tags = {"INBOX", "PINNED"};
             m.mailbox.findById(QStringLiteral("thu"))->setReceivedDate(QStringLiteral("2026-12-13T14:30:00Z"));
             m.mailbox.notifyChanged();
         }},
        {"the whole mailbox is replaced",
         [](Models &m) {
             m.mailbox.replaceAll({mail("a", "2026-12-13T10:00:00Z", {"INBOX"}), mail("b", "2026-12-09T10:00:00Z", {"INBOX"})});
         }},
        {"the mailbox is emptied", [](Models &m) { m.mailbox.replaceAll({}); }},
        {"another folder", [](Models &m) { m.list.setFolder(email::SelectedEmailMenu::Sent); }},
        {"a search narrows the list", [](Models &m) { m.list.setQuery(QStringLiteral("report")); }},
        {"a search is cleared",
         [](Models &m) {
             // "report" occurs in the subjects of "old" and "sat" only, so clearing the query has
             // to bring the other rows back.
             m.list.setQuery(QStringLiteral("report"));
             m.list.setQuery(QString());
         }},
        {"a message that matches the search arrives",
         [](Models &m) {
             m.list.setQuery(QStringLiteral("report"));
             m.mailbox.append({mail("new", "2026-12-13T14:00:00Z", {"INBOX"}, "Monthly report")});
         }},
        {"another day",
         [](Models &m) {
             // The day is kept in the models as well as given to the list, because the fresh list
             // takes its day from there. Here that is 16 December; with only the list told, the
             // two would be grouped by different days.
             m.today = now.addDays(3);
             m.list.setNow(m.today);
         }},
        {"another mailbox", [](Models &m) { m.list.setSource(&m.otherMailbox); }},
        {"no mailbox", [](Models &m) { m.list.setSource(nullptr); }},
    };
    return all;
}

} // namespace

class ListModelsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Runs before any test function, so whatever is worked out in local time agrees with the
        // UTC dates above on every machine. tzset() makes the C library take up the new value.
        qputenv("TZ", "UTC");
        tzset();
    }

    void keepsConsistentAndMatchesAFreshList_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("indexedMeanwhile");
        for (const bool meanwhile : {false, true}) {
            // Each change is run twice, once for each way of loading the mailbox. The suffix keeps
            // the two row names distinct.
            for (int i = 0; i < changes().size(); ++i) {
                const QByteArray name = QByteArray(changes().at(i).name) + (meanwhile ? ", lookups built meanwhile" : "");
                QTest::newRow(name.constData()) << i << meanwhile;
            }
        }
    }

    void keepsConsistentAndMatchesAFreshList()
    {
        QFETCH(int, change);
        QFETCH(bool, indexedMeanwhile);
        Models m;
        // In the first way no event loop turn passes between the loading and the change, so the
        // change meets lookups that were left to be built later.
        if (indexedMeanwhile)
            m.mailbox.replaceAllIndexingMeanwhile(mailbox());
        else
            m.mailbox.replaceAll(mailbox());
        m.otherMailbox.replaceAll({mail("x", "2026-12-13T11:00:00Z", {"INBOX"}), mail("y", "2026-12-11T11:00:00Z", {"SENT"})});
        m.list.setNow(m.today);
        m.list.setSource(&m.mailbox);
        // An empty list at the start would let many of the changes pass without moving a row.
        QVERIFY(m.list.rowCount() > 0);

        // Attached once the models are filled, the testers follow the signals of the change
        // itself. In this mode a broken model contract is reported as a test failure.
        QAbstractItemModelTester mailboxTester(&m.mailbox, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester listTester(&m.list, QAbstractItemModelTester::FailureReportingMode::QtTest);

        changes().at(change).apply(m);
        // A failure reported by a tester does not leave this function, so it is asked for here,
        // before the comparisons add failures of their own.
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(m.mailbox.count(), m.mailbox.rowCount());
        QCOMPARE(m.list.count(), m.list.rowCount());

        // The fresh list copies folder, query and source from the changed one, so a change that
        // switches any of these is compared under the new setting. The source comes last, so the
        // rows are first built with everything else in place.
        GroupedEmailModel fresh;
        fresh.setNow(m.today);
        fresh.setFolder(m.list.folder());
        fresh.setQuery(m.list.query());
        fresh.setSource(m.list.source());
        QCOMPARE(rowsOf(m.list), rowsOf(fresh));
    }

    // A whole mailbox swapped in before its lookups are built: whatever comes first, a lookup or a
    // change of the rows, finds the lookups complete and right. The list is large enough for its two
    // lookups to be built on two threads, and repeats an id, whose first record is the one found.
    void aListIndexedMeanwhileAnswersAtOnce_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<bool>("afterATurn"); // the workers have begun (else: not yet started)
        const std::pair<const char *, const char *> firsts[] = {
            {"a lookup by id", "find"}, {"a lookup by record", "row"},  {"an arrival", "append"},
            {"a removal", "remove"},    {"a change announced", "notify"}, {"another whole list", "replace"},
        };
        for (const bool afterATurn : {false, true}) {
            for (const auto &[name, first] : firsts) {
                const QByteArray row = QByteArray(name) + (afterATurn ? ", after a turn" : ", in the same turn");
                QTest::newRow(row.constData()) << QString::fromLatin1(first) << afterATurn;
            }
        }
    }

    void aListIndexedMeanwhileAnswersAtOnce()
    {
        QFETCH(QString, first);
        QFETCH(bool, afterATurn);
        QList<EmailPtr> records;
        for (int i = 0; i < 6000; ++i)
            records.append(mail(QStringLiteral("m%1").arg(i), "2026-12-13T08:00:00Z", {"INBOX"}));
        // Shares its id with row 17 but is a record of its own at row 6000, which makes 6001
        // records in all.
        const EmailPtr repeated = mail(QStringLiteral("m17"), "2026-12-13T09:00:00Z", {"INBOX"});
        records.append(repeated);
        EmailListModel mailbox;
        mailbox.replaceAllIndexingMeanwhile(records);
        QCOMPARE(mailbox.count(), records.size());
        if (afterATurn)
            QCoreApplication::processEvents();

        if (first == "find") {
            QCOMPARE(mailbox.findById(QStringLiteral("m17")), records.at(17));
        } else if (first == "row") {
            // Looked up by pointer, so the shared id must not lead to row 17.
            QCOMPARE(mailbox.rowOf(repeated.get()), 6000);
        } else if (first == "append") {
            const EmailPtr arrived = mail(QStringLiteral("new"), "2026-12-13T10:00:00Z", {"INBOX"});
            mailbox.append({arrived});
            records.append(arrived);
        } else if (first == "remove") {
            // Both records with the id go. The expected list drops the later index first: removing
            // 17 first would shift the repeated record to 5999 and leave 6000 out of range.
            QCOMPARE(mailbox.removeById(QStringLiteral("m17")), 2);
            records.removeAt(6000);
            records.removeAt(17);
        } else if (first == "notify") {
            // The model keeps facts per row beside the record, and the announcement has to bring
            // them up to date: the inbox bit must be gone after the retag.
            records.at(40)->tags = {"TRASH"};
            mailbox.notifyChanged({records.at(40)});
            QVERIFY(!(mailbox.facts().at(40).tags & EmailListModel::InboxBit));
        } else if (first == "replace") {
            records = {mail(QStringLiteral("only"), "2026-12-13T10:00:00Z", {"INBOX"})};
            mailbox.replaceAllIndexingMeanwhile(records);
            QCoreApplication::processEvents(); // the first list's starter finds it replaced
        }

        QCOMPARE(mailbox.count(), records.size());
        // Each branch has kept the expected records in step, so every row is checked in both
        // directions. After the removal, for example, m18 has to be found at row 17.
        for (int row = 0; row < records.size(); ++row) {
            const EmailPtr &record = records.at(row);
            QCOMPARE(mailbox.at(row), record);
            QCOMPARE(mailbox.rowOf(record.get()), row);
            // The repeated record is left out, since its id leads to the one at row 17.
            if (record != repeated)
                QCOMPARE(mailbox.findById(record->id), record);
        }
        QVERIFY(!mailbox.containsId(QStringLiteral("absent")));
        // The ids end at m5999 although there was a row 6000, so a row number must not pass for an
        // id.
        QCOMPARE(mailbox.containsId(QStringLiteral("m6000")), false);
    }
};

// No GUI application is needed, but the core one is, for the event loop turns above.
QTEST_GUILESS_MAIN(ListModelsTest)
#include "tst_list_models.moc"
