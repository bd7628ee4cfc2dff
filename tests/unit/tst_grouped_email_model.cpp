// The message list model: folder filter, the PINNED rule, group order, newest first, and change
// tracking of the mailbox list beneath it.

#include "domain/email/EmailListModel.h"
#include "domain/email/SelectedEmailMenu.h"
#include "domain/system/BackgroundSlices.h"
#include "pages/email/list/EmailGroups.h"
#include "pages/email/list/GroupedEmailModel.h"
#include "utils/TimeFormatter.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <ctime>
#include <limits>

using namespace tovira;
using email::Email;
using email::EmailPtr;

namespace {
EmailPtr mail(const QString &id, const QString &date, QStringList tags)
{
    auto email = std::make_shared<Email>();
    email->id = id;
    email->setReceivedDate(date);
    email->tags = std::move(tags);
    return email;
}

QStringList rowsOf(const pages::GroupedEmailModel &model)
{
    QStringList rows;
    for (int row = 0; row < model.count(); ++row)
        rows << model.groupAt(row) + QLatin1Char(':') + model.emailAt(row)->id;
    return rows;
}

// A mailbox as the backend sends it: ids in no order, dates over the last five weeks in no order
// (every day group, messages of the same minute, a date that is no date), most in the inbox, some
// sent, trashed, pinned or unread. The same seed gives the same mail.
QList<EmailPtr> generatedMail(int count, quint32 seed, const QString &prefix = QStringLiteral("g"))
{
    QRandomGenerator random(seed);
    const QDateTime now(QDate(2026, 12, 13), QTime(15, 0), Qt::UTC);
    QList<EmailPtr> emails;
    for (int i = 0; i < count; ++i) {
        const int kind = int(random.bounded(20));
        QStringList tags = kind < 2 ? QStringList{"SENT"} : kind < 3 ? QStringList{"TRASH"} : QStringList{"INBOX"};
        if (kind >= 3 && random.bounded(3) == 0)
            tags << QStringLiteral("UNREAD");
        if (random.bounded(40) == 0)
            tags << QStringLiteral("PINNED");
        const qint64 minutesAgo = qint64(random.bounded(35 * 24 * 60)) - 60; // a few in the next hour
        const QString date = i % 97 == 0 ? QStringLiteral("not a date")
                                         : now.addSecs(-60 * minutesAgo).toString(Qt::ISODate);
        emails.append(mail(prefix + QString::number(random.bounded(1u << 30), 36) + QLatin1Char('-') + QString::number(i),
                           date, tags));
    }
    return emails;
}
// The list as the rules of the day groups make it, written as plainly as they read: the folder's
// messages in mailbox order, each given its group by the date compared as a QDateTime, the groups in
// display order, newest first within a group, a text that is no date last, and messages of the same
// instant in mailbox order.
QStringList groupedByTheRules(const QList<EmailPtr> &emails, const QString &folderTag, const QDateTime &now)
{
    const QStringList order = pages::EmailGroups::getOrderedGroups(now);
    struct Entry
    {
        qsizetype group;
        QDateTime date;
        QString row;
    };
    std::vector<Entry> entries;
    for (const EmailPtr &email : emails) {
        if (!email->tags.contains(folderTag))
            continue;
        const QDateTime date = utils::parseReceivedDate(email->receivedDate());
        const bool pinned = email->tags.contains(QStringLiteral("PINNED")) && email->tags.contains(QStringLiteral("INBOX"));
        const QString group = pinned ? pages::EmailGroups::Pinned : pages::EmailGroups::getGroupName(date, now);
        entries.push_back({order.indexOf(group), date, group + QLatin1Char(':') + email->id});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.group != b.group)
            return a.group < b.group;
        if (a.date.isValid() != b.date.isValid())
            return a.date.isValid();
        return a.date.isValid() && a.date > b.date;
    });
    QStringList rows;
    for (const Entry &entry : entries)
        rows << entry.row;
    return rows;
}

// Runs the test in a time zone with daylight saving, and goes back to UTC after.
class LocalZone
{
public:
    explicit LocalZone(const char *zone)
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        qputenv("TZ", "UTC");
        tzset();
    }
};

// Monday 2026-03-30, 10:00 in Berlin, the day after the clocks went forward: today's midnight is
// 22:00 UTC on Sunday, and yesterday's boundary (24 hours earlier) falls at 23:00 on Saturday.
QDateTime berlinMonday()
{
    return QDateTime(QDate(2026, 3, 30), QTime(10, 0), Qt::LocalTime);
}

// Dates that sit on the edges of the day groups, seen from berlinMonday(), with their group.
const std::vector<std::pair<const char *, const char *>> &trickyDates()
{
    static const std::vector<std::pair<const char *, const char *>> dates = {
        {"2026-03-30T09:59:00+02:00", "TODAY"},
        {"2026-03-30 08:00:00", "TODAY"},                 // the space form, local
        {"2026-03-29T22:00:00.001Z", "TODAY"},            // a millisecond after today's midnight
        {"2026-03-30T00:00:00", "YESTERDAY"},             // today's midnight exactly
        {"2026-03-29T23:59:59", "YESTERDAY"},
        {"2026-03-28T23:30:00", "YESTERDAY"},             // Saturday, after the boundary moved to 23:00
        {"2026-03-28T22:59:59", "SATURDAY"},              // Saturday, before it
        {"2026-03-28T23:30:00Z", "YESTERDAY"},            // Sunday 00:30 in Berlin
        {"2026-03-25T23:30:00Z", "WEDNESDAY"},            // Thursday in Berlin: the weekday as written
        {"2026-03-25T23:30:00", "WEDNESDAY"},
        {"2026-03-26T01:00:00+14:00", "WEDNESDAY"},       // an offset reads as UTC
        {"2026-03-25T20:00:00-12:00", "THURSDAY"},
        {"2026-03-22T23:00:00", "LAST WEEK OR OLDER"},    // 168 hours before today's midnight exactly
        {"2026-03-22T23:00:01", "SUNDAY"},                // a second later
        {"2027-01-01T00:00:00Z", "TODAY"},                // later than now
        {"9999-12-31T23:59:59Z", "TODAY"},
        {"1969-07-20T20:17:00Z", "LAST WEEK OR OLDER"},   // before the epoch
        {"not a date", "LAST WEEK OR OLDER"},
        {"", "LAST WEEK OR OLDER"},
        {"2026-02-30T10:00:00Z", "LAST WEEK OR OLDER"},   // no such day
    };
    return dates;
}

} // namespace

class GroupedEmailModelTest : public QObject
{
    Q_OBJECT

    email::EmailListModel m_mailbox;
    std::unique_ptr<pages::GroupedEmailModel> m_model;

private slots:
    void initTestCase()
    {
        qputenv("TZ", "UTC");
        tzset();
    }

    void init()
    {
        // Sunday 2026-12-13, 15:00 UTC.
        m_mailbox.replaceAll({
            mail("old", "2026-11-01T10:00:00Z", {"INBOX"}),
            mail("thu", "2026-12-10T09:00:00Z", {"INBOX", "UNREAD"}),
            mail("sat", "2026-12-12T09:00:00Z", {"INBOX"}),
            mail("sat-late", "2026-12-12T20:00:00Z", {"INBOX"}),
            mail("pinned-old", "2026-10-01T10:00:00Z", {"INBOX", "PINNED"}),
            mail("pinned-sent", "2026-12-13T08:00:00Z", {"SENT", "PINNED"}),
            mail("today", "2026-12-13T08:00:00Z", {"INBOX"}),
            mail("broken-date", "soon", {"INBOX"}),
            mail("trash", "2026-12-13T09:00:00Z", {"TRASH"}),
        });
        m_model = std::make_unique<pages::GroupedEmailModel>();
        m_model->setNow(QDateTime(QDate(2026, 12, 13), QTime(15, 0), Qt::UTC));
        m_model->setSource(&m_mailbox);
    }

    void modelIsConsistent()
    {
        QAbstractItemModelTester tester(m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        m_model->setFolder(email::SelectedEmailMenu::Sent);
        m_mailbox.removeById(QStringLiteral("pinned-sent"));
        m_mailbox.append({mail("new", "2026-12-13T14:00:00Z", {"SENT"})});
    }

    void inboxGroupsInOrderNewestFirst()
    {
        QCOMPARE(rowsOf(*m_model), QStringList({"PINNED:pinned-old", "TODAY:today", "YESTERDAY:sat-late",
                                                "YESTERDAY:sat", "THURSDAY:thu", "LAST WEEK OR OLDER:old",
                                                "LAST WEEK OR OLDER:broken-date"}));
    }

    void pinnedOutsideTheInboxGoesByDate()
    {
        m_model->setFolder(email::SelectedEmailMenu::Sent);
        QCOMPARE(rowsOf(*m_model), QStringList({"TODAY:pinned-sent"}));
        m_model->setFolder(email::SelectedEmailMenu::Trash);
        QCOMPARE(rowsOf(*m_model), QStringList({"TODAY:trash"}));
        m_model->setFolder(email::SelectedEmailMenu::Spam);
        QCOMPARE(m_model->count(), 0);
    }

    void tagChangeRegroupsAfterNotify()
    {
        m_mailbox.findById(QStringLiteral("thu"))->tags = {QStringLiteral("TRASH")};
        QCOMPARE(m_model->count(), 7); // in-place change: not seen until notified
        m_mailbox.notifyChanged();
        QCOMPARE(m_model->count(), 6);
        m_model->setFolder(email::SelectedEmailMenu::Trash);
        QCOMPARE(rowsOf(*m_model), QStringList({"TODAY:trash", "THURSDAY:thu"}));
    }

    // A search narrows and widens the folder's list row by row (no reset for a few rows), a query
    // that names a folder lists that folder, and mail that arrives or changes during a search
    // joins or leaves by the query.
    void searchChangesRowByRow()
    {
        QAbstractItemModelTester tester(m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (const char *id : {"thu", "sat", "pinned-sent", "trash"})
            m_mailbox.findById(QString::fromLatin1(id))->setSubject(QStringLiteral("Quarterly report"));
        QSignalSpy resets(m_model.get(), &QAbstractItemModel::modelReset);
        QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);

        m_model->setQuery(QStringLiteral("report"));
        QCOMPARE(rowsOf(*m_model), QStringList({"YESTERDAY:sat", "THURSDAY:thu"}));
        QCOMPARE(resets.count(), 0);
        int rowsRemoved = 0; // in runs of neighbours
        for (const QList<QVariant> &signal : std::as_const(removed))
            rowsRemoved += signal.at(2).toInt() - signal.at(1).toInt() + 1;
        QCOMPARE(rowsRemoved, 5);

        m_model->setQuery(QStringLiteral("report is:unread"));
        QCOMPARE(rowsOf(*m_model), QStringList({"THURSDAY:thu"}));

        m_model->setQuery(QStringLiteral("report in:anywhere"));
        QCOMPARE(rowsOf(*m_model), QStringList({"TODAY:trash", "TODAY:pinned-sent", "YESTERDAY:sat", "THURSDAY:thu"}));

        m_model->setQuery(QStringLiteral("report"));
        m_mailbox.append({mail("new", "2026-12-13T14:00:00Z", {"INBOX"}), mail("other", "2026-12-13T14:30:00Z", {"INBOX"})});
        m_mailbox.findById(QStringLiteral("new"))->setSubject(QStringLiteral("Report follows"));
        m_mailbox.notifyChanged({m_mailbox.findById(QStringLiteral("new"))});
        QCOMPARE(rowsOf(*m_model), QStringList({"TODAY:new", "YESTERDAY:sat", "THURSDAY:thu"}));
        m_mailbox.findById(QStringLiteral("sat"))->tags = {QStringLiteral("TRASH")};
        m_mailbox.notifyChanged({m_mailbox.findById(QStringLiteral("sat"))});
        QCOMPARE(rowsOf(*m_model), QStringList({"TODAY:new", "THURSDAY:thu"}));

        m_model->setQuery(QString());
        QCOMPARE(m_model->count(), 8);
        QCOMPARE(resets.count(), 0);
    }

    // Typing, editing and clearing a search: after every step the rows are exactly those of a list
    // built from scratch for that query, in the same order, and clearing gives back the whole
    // folder as it was. Narrowing filters only the rows listed; the large mailbox makes most steps
    // one reset, the small one row signals.
    void typingMatchesAFreshBuild_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QStringList>("steps");
        const QStringList typing{"q", "qu", "quar", "quarterly", "quarterly r", "quarterly rep", "quarterly r",
                                 "quarterly", "qua", "", "koln", "köln", "k", ""};
        const QStringList operators{"report", "report is:unread", "report", "report -old", "report -o", "report -",
                                    "report -old in:trash", "report -old", "-from:bob", "-from:bo", "from:bob", ""};
        const QStringList phrases{"\"quarterly rep\"", "\"quarterly report\"", "\"quarterly report", "\"quarterly",
                                  "subject:rep", "subject:report", "from:rep", "before:2026-12-12", "before:2026-12-01",
                                  "after:2026-12-01 before:2026-12-12", ""};
        for (int size : {0, 600}) {
            QTest::addRow("typing, %d more", size) << size << typing;
            QTest::addRow("operators, %d more", size) << size << operators;
            QTest::addRow("phrases and fields, %d more", size) << size << phrases;
        }
    }

    void typingMatchesAFreshBuild()
    {
        QFETCH(int, size);
        QFETCH(QStringList, steps);
        QList<EmailPtr> more;
        const QStringList subjects{"Quarterly report", "Quarterly numbers", "Old report", "Lunch in Köln",
                                   "quarter", "Re: quarterly report draft", "Koffer"};
        const QStringList senders{"Bob Stone", "Alice Rep", "Jürgen", "Kölner Bank"};
        for (int i = 0; i < size; ++i) {
            const QDateTime date = QDateTime(QDate(2026, 12, 13), QTime(14, 0), Qt::UTC).addSecs(-qint64(i) * 3517);
            EmailPtr email = mail(QStringLiteral("m%1").arg(i), date.toString(Qt::ISODate),
                                  i % 5 == 0   ? QStringList{"INBOX", "UNREAD"}
                                  : i % 11 == 0 ? QStringList{"TRASH"}
                                  : i % 13 == 0 ? QStringList{"INBOX", "PINNED"}
                                                : QStringList{"INBOX"});
            email->setSubject(subjects.at(i % subjects.size()));
            email->senderName = senders.at(i % senders.size());
            email->setEmailPreview(i % 3 == 0 ? QStringLiteral("the quarterly figures") : QStringLiteral("see you"));
            more.append(email);
        }
        m_mailbox.findById(QStringLiteral("thu"))->setSubject(QStringLiteral("Quarterly report"));
        m_mailbox.findById(QStringLiteral("old"))->setEmailPreview(QStringLiteral("An old report from Köln"));
        m_mailbox.append(more);
        const QStringList whole = rowsOf(*m_model);

        QAbstractItemModelTester tester(m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (const QString &query : steps) {
            m_model->setQuery(query);
            pages::GroupedEmailModel fresh;
            fresh.setNow(QDateTime(QDate(2026, 12, 13), QTime(15, 0), Qt::UTC));
            fresh.setQuery(query);
            fresh.setSource(&m_mailbox);
            QCOMPARE(rowsOf(*m_model), rowsOf(fresh));
            QCOMPARE(m_model->count(), fresh.count());
        }
        QCOMPARE(rowsOf(*m_model), whole);
    }

    // While a search is on, a record whose text changes is matched again with its new text: it joins
    // the results, or leaves them, and comes back when the search is cleared.
    void changedTextIsMatchedAgain()
    {
        QAbstractItemModelTester tester(m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        m_model->setQuery(QStringLiteral("quarterly"));
        QCOMPARE(m_model->count(), 0);

        const EmailPtr sat = m_mailbox.findById(QStringLiteral("sat"));
        sat->setSubject(QStringLiteral("Quarterly report"));
        m_mailbox.notifyChanged({sat});
        QCOMPARE(rowsOf(*m_model), QStringList({"YESTERDAY:sat"}));

        m_model->setQuery(QStringLiteral("quarterly rep")); // narrows the rows listed
        QCOMPARE(rowsOf(*m_model), QStringList({"YESTERDAY:sat"}));
        sat->setSubject(sat->subject().replace(QStringLiteral("report"), QStringLiteral("review"))); // the same length
        m_mailbox.notifyChanged({sat});
        QCOMPARE(m_model->count(), 0);
        sat->setSubject(QStringLiteral("Quarterly report"));
        m_mailbox.notifyChanged(); // every row, as the service's refresh does
        QCOMPARE(rowsOf(*m_model), QStringList({"YESTERDAY:sat"}));

        m_model->setQuery(QStringLiteral("quarterly report"));
        sat->setEmailPreview(QStringLiteral("nothing"));
        sat->setSubject(QStringLiteral("Nothing"));
        m_mailbox.notifyChanged({sat});
        QCOMPARE(m_model->count(), 0);
        m_model->setQuery(QString());
        QCOMPARE(m_model->count(), 7);
        QCOMPARE(rowsOf(*m_model).at(2), QStringLiteral("YESTERDAY:sat-late"));
    }

    // A notification that leaves every row in place refreshes the rows where they are (the view
    // keeps its delegates); one that changes a row's place moves that row, and nothing is reset.
    void notifyRefreshesInPlaceAndMovesWhatMoved()
    {
        QSignalSpy resets(m_model.get(), &QAbstractItemModel::modelReset);
        QSignalSpy refreshed(m_model.get(), &QAbstractItemModel::dataChanged);
        QSignalSpy moved(m_model.get(), &QAbstractItemModel::rowsMoved);

        m_mailbox.findById(QStringLiteral("thu"))->tags = {QStringLiteral("INBOX")}; // read: same place
        m_mailbox.notifyChanged();
        QCOMPARE(resets.count(), 0);
        QCOMPARE(moved.count(), 0);
        QCOMPARE(refreshed.count(), 1);
        QCOMPARE(refreshed.first().at(0).toModelIndex().row(), 0);
        QCOMPARE(refreshed.first().at(1).toModelIndex().row(), m_model->count() - 1);
        QCOMPARE(m_model->index(4).data(pages::GroupedEmailModel::TagsRole).toStringList(),
                 QStringList{QStringLiteral("INBOX")});

        m_mailbox.findById(QStringLiteral("old"))->tags << QStringLiteral("PINNED"); // moves to the top
        m_mailbox.notifyChanged();
        QCOMPARE(resets.count(), 0);
        QCOMPARE(moved.count(), 1);
        QCOMPARE(rowsOf(*m_model).constFirst(), QStringLiteral("PINNED:old"));
    }

    // Every change the mailbox makes, applied row by row, ends where building the list from scratch
    // ends, without a reset; the view is told exactly which rows came, went or moved.
    void changesMatchAFreshBuild_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("signal"); // the one kind of row signal expected, or "" for none

        QTest::newRow("new mail today") << "append today" << "inserted";
        QTest::newRow("new mail, old date") << "append old" << "inserted";
        QTest::newRow("new mail in another folder") << "append sent" << "";
        QTest::newRow("a batch at two places") << "append batch" << "inserted";
        QTest::newRow("pin moves to the top") << "pin sat" << "moved";
        QTest::newRow("unpin moves back to its day") << "unpin pinned-old" << "moved";
        QTest::newRow("trash leaves the inbox") << "trash thu" << "removed";
        QTest::newRow("back to the inbox") << "inbox trash" << "inserted";
        QTest::newRow("read mark stays") << "read thu" << "";
        QTest::newRow("delete") << "remove sat-late" << "removed";
        QTest::newRow("date moves within its group") << "redate sat" << "moved";
        QTest::newRow("last becomes first") << "redate broken-date" << "moved";
    }

    void changesMatchAFreshBuild()
    {
        QFETCH(QString, change);
        QFETCH(QString, signal);
        QAbstractItemModelTester tester(m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(m_model.get(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(m_model.get(), &QAbstractItemModel::rowsMoved);

        const QString what = change.section(QLatin1Char(' '), 0, 0);
        const QString id = change.section(QLatin1Char(' '), 1);
        auto retag = [&](const QStringList &tags) {
            EmailPtr email = m_mailbox.findById(id);
            email->tags = tags;
            m_mailbox.notifyChanged({email});
        };
        if (change == "append today")
            m_mailbox.append({mail("new", "2026-12-13T14:00:00Z", {"INBOX"})});
        else if (change == "append old")
            m_mailbox.append({mail("new", "2026-11-20T10:00:00Z", {"INBOX"})});
        else if (change == "append sent")
            m_mailbox.append({mail("new", "2026-12-13T14:00:00Z", {"SENT"})});
        else if (change == "append batch")
            m_mailbox.append({mail("n1", "2026-12-13T14:00:00Z", {"INBOX"}), mail("n2", "2026-12-13T13:00:00Z", {"INBOX"}),
                              mail("n3", "2026-11-20T10:00:00Z", {"INBOX"})});
        else if (what == "pin")
            retag({"INBOX", "PINNED"});
        else if (what == "unpin")
            retag({"INBOX"});
        else if (what == "trash")
            retag({"TRASH"});
        else if (what == "inbox")
            retag({"INBOX"});
        else if (what == "read")
            retag({"INBOX"});
        else if (what == "remove")
            m_mailbox.removeById(id);
        else if (what == "redate") {
            EmailPtr email = m_mailbox.findById(id);
            email->setReceivedDate(id == "sat" ? "2026-12-12T23:00:00Z" : "2026-12-13T12:00:00Z");
            m_mailbox.notifyChanged({email});
        }

        pages::GroupedEmailModel fresh;
        fresh.setNow(QDateTime(QDate(2026, 12, 13), QTime(15, 0), Qt::UTC));
        fresh.setSource(&m_mailbox);
        QCOMPARE(rowsOf(*m_model), rowsOf(fresh));
        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserted.count() > 0, signal == "inserted");
        QCOMPARE(removed.count() > 0, signal == "removed");
        QCOMPARE(moved.count() > 0, signal == "moved");
        if (change == "append batch")
            QCOMPARE(inserted.count(), 2); // one run at the top, one among the old ones
    }

    // Only the row of a record that changed is refreshed, and records found by id or by identity
    // stay right as rows come and go.
    void onlyTheChangedRowIsRefreshed()
    {
        QSignalSpy refreshed(&m_mailbox, &QAbstractItemModel::dataChanged);
        QSignalSpy regrouped(m_model.get(), &QAbstractItemModel::dataChanged);
        const EmailPtr sat = m_mailbox.findById(QStringLiteral("sat"));
        m_mailbox.notifyChanged({sat, sat, mail("stranger", "2026-12-13T08:00:00Z", {"INBOX"})});
        QCOMPARE(refreshed.count(), 1);
        QCOMPARE(refreshed.first().at(0).toModelIndex().row(), m_mailbox.rowOf(sat.get()));
        QCOMPARE(regrouped.count(), 1);
        QCOMPARE(regrouped.first().at(0).toModelIndex().row(), m_model->rowOfId(QStringLiteral("sat")));
        QCOMPARE(regrouped.first().at(1).toModelIndex().row(), m_model->rowOfId(QStringLiteral("sat")));

        m_mailbox.removeById(QStringLiteral("thu"));
        for (int row = 0; row < m_mailbox.count(); ++row) {
            QCOMPARE(m_mailbox.rowOf(m_mailbox.at(row).get()), row);
            QCOMPARE(m_mailbox.findById(m_mailbox.at(row)->id), m_mailbox.at(row));
        }
        for (int row = 0; row < m_model->count(); ++row)
            QCOMPARE(m_model->rowOfId(m_model->idAt(row)), row);
        QCOMPARE(m_model->rowOfId(QStringLiteral("thu")), -1);
        QCOMPARE(m_model->rowOfId(QStringLiteral("trash")), -1); // in the mailbox, not in this folder
    }

    // Many scattered changes at once (a whole import into a filled list) are built again rather
    // than moved one by one; the result is the same.
    void aWideImportIsBuiltAgain()
    {
        QAbstractItemModelTester tester(m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<EmailPtr> batch;
        for (int i = 0; i < 400; ++i)
            batch.append(mail(QStringLiteral("i%1").arg(i),
                              QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addDays(i % 340).addSecs(i).toString(Qt::ISODate),
                              {"INBOX"}));
        m_mailbox.append(batch);
        pages::GroupedEmailModel fresh;
        fresh.setNow(QDateTime(QDate(2026, 12, 13), QTime(15, 0), Qt::UTC));
        fresh.setSource(&m_mailbox);
        QCOMPARE(rowsOf(*m_model), rowsOf(fresh));
    }

    // The stored mailbox handed over in one piece or in batches (large ones merged in, small ones
    // inserted run by run) ends as the list built in one go: the same rows in the same order, in
    // the same day groups, in every folder.
    void batchedStartMatchesOneGo_data()
    {
        QTest::addColumn<int>("batch");
        QTest::newRow("one hand-over") << 3000;
        QTest::newRow("large hand-overs") << 1000;
        QTest::newRow("merged batches") << 300;
        QTest::newRow("batches placed run by run") << 7;
    }

    void batchedStartMatchesOneGo()
    {
        QFETCH(int, batch);
        const QList<EmailPtr> all = generatedMail(3000, 11);
        m_mailbox.replaceAll({});
        QAbstractItemModelTester tester(m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        m_mailbox.replaceAll(all.mid(0, batch));
        for (qsizetype at = batch; at < all.size(); at += batch)
            m_mailbox.append(all.mid(at, batch));

        pages::GroupedEmailModel fresh;
        fresh.setNow(QDateTime(QDate(2026, 12, 13), QTime(15, 0), Qt::UTC));
        fresh.setSource(&m_mailbox);
        for (const auto folder : {email::SelectedEmailMenu::Inbox, email::SelectedEmailMenu::Sent, email::SelectedEmailMenu::Trash}) {
            m_model->setFolder(folder);
            fresh.setFolder(folder);
            QVERIFY(fresh.count() > 0);
            QCOMPARE(m_model->count(), fresh.count());
            QCOMPARE(rowsOf(*m_model), rowsOf(fresh));
        }
    }

    // A large new mailbox is grouped on a worker. Whatever happens while it works (mail comes or
    // goes, a tag changes, another folder or a search is chosen), the rows it ends with are those
    // of a list grouped at once on the UI thread.
    void groupingOnAWorkerMatchesOneGo_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("nothing") << "nothing";
        QTest::newRow("new mail") << "new mail";
        QTest::newRow("a message deleted") << "delete";
        QTest::newRow("a message pinned") << "pin";
        QTest::newRow("another folder") << "folder";
        QTest::newRow("a search") << "search";
        QTest::newRow("the mailbox replaced again") << "replace";
    }

    void groupingOnAWorkerMatchesOneGo()
    {
        QFETCH(QString, meanwhile);
        QAbstractItemModelTester tester(m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        m_model->setBackgroundGroupingFrom(100);
        const QList<EmailPtr> all = generatedMail(3000, 17);
        m_mailbox.replaceAll(all);
        QVERIFY(m_model->isGrouping());
        QCOMPARE(m_model->count(), 0);
        // Background slices (the unread counts', the search index's) wait for the rows meanwhile.
        QVERIFY(system::BackgroundSlices::held());

        if (meanwhile == "new mail") {
            m_mailbox.append(generatedMail(40, 18, QStringLiteral("new")));
        } else if (meanwhile == "delete") {
            m_mailbox.removeById(all.at(5)->id);
        } else if (meanwhile == "pin") {
            const EmailPtr email = all.at(7);
            email->tags = QStringList{QStringLiteral("INBOX"), QStringLiteral("PINNED")};
            m_mailbox.notifyChanged({email});
        } else if (meanwhile == "folder") {
            m_model->setFolder(email::SelectedEmailMenu::Sent);
        } else if (meanwhile == "search") {
            m_model->setQuery(QStringLiteral("in:sent"));
        } else if (meanwhile == "replace") {
            m_mailbox.replaceAll(generatedMail(2000, 19));
        }
        QTRY_VERIFY(!m_model->isGrouping());
        QVERIFY(!system::BackgroundSlices::held()); // whatever happened meanwhile

        // The rows of the same mailbox, folder and search grouped at once.
        const auto groupedAtOnce = [this] {
            pages::GroupedEmailModel fresh;
            fresh.setNow(QDateTime(QDate(2026, 12, 13), QTime(15, 0), Qt::UTC));
            fresh.setSource(&m_mailbox);
            fresh.setFolder(m_model->folder());
            fresh.setQuery(m_model->query());
            return rowsOf(fresh);
        };
        QVERIFY(m_model->count() > 0);
        QCOMPARE(rowsOf(*m_model), groupedAtOnce());
        // The rows answer for their records as the model's own lookups do.
        const int row = m_model->count() / 2;
        QCOMPARE(m_model->rowOfId(m_model->idAt(row)), row);

        // And it follows the mailbox row by row from then on.
        m_mailbox.append({mail("after", "2026-12-13T14:59:00Z", {"INBOX", "SENT"})});
        QVERIFY(!m_model->isGrouping());
        QCOMPARE(rowsOf(*m_model), groupedAtOnce());
    }

    // A list made for a mailbox that is large already (the program makes its list once the stored
    // mail is in) groups it on a worker too, and a folder chosen meanwhile is the one it lists.
    void aListMadeForALargeMailboxGroupsOnAWorker()
    {
        m_mailbox.replaceAll(generatedMail(3000, 21));
        pages::GroupedEmailModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setNow(QDateTime(QDate(2026, 12, 13), QTime(15, 0), Qt::UTC));
        model.setBackgroundGroupingFrom(100);
        model.setSource(&m_mailbox);
        QVERIFY(model.isGrouping());
        model.setFolder(email::SelectedEmailMenu::Sent);
        QTRY_VERIFY(!model.isGrouping());

        pages::GroupedEmailModel atOnce;
        atOnce.setNow(QDateTime(QDate(2026, 12, 13), QTime(15, 0), Qt::UTC));
        atOnce.setSource(&m_mailbox);
        atOnce.setFolder(email::SelectedEmailMenu::Sent);
        QVERIFY(atOnce.count() > 0);
        QCOMPARE(rowsOf(model), rowsOf(atOnce));
    }

    // A mailbox larger than one slice is read over several turns of the event loop; mail that comes
    // between two slices is listed all the same.
    void mailBetweenSlicesIsListed()
    {
        QAbstractItemModelTester tester(m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        m_mailbox.setFactsPerTurn(email::EmailListModel::FactsSlice);
        m_mailbox.replaceAll(generatedMail(40000, 23));
        QVERIFY(m_model->isGrouping());
        QVERIFY(system::BackgroundSlices::held()); // by the list while it reads, then by the grouping
        m_mailbox.append({mail("between", "2026-12-13T14:59:00Z", {"INBOX"})});
        QTRY_VERIFY(!m_model->isGrouping());
        QVERIFY(!system::BackgroundSlices::held());

        pages::GroupedEmailModel atOnce;
        atOnce.setNow(QDateTime(QDate(2026, 12, 13), QTime(15, 0), Qt::UTC));
        atOnce.setBackgroundGroupingFrom(std::numeric_limits<int>::max());
        atOnce.setSource(&m_mailbox);
        QVERIFY(m_model->rowOfId(QStringLiteral("between")) >= 0);
        QCOMPARE(rowsOf(*m_model), rowsOf(atOnce));
    }

    // A large mailbox reads its records a slice per turn: records changed, removed or added before
    // and after the slice that reads them are listed as they are when the reading is done.
    void changesWhileTheRecordsAreReadAreSeen()
    {
        const QDateTime now(QDate(2026, 12, 13), QTime(15, 0), Qt::UTC);
        QAbstractItemModelTester tester(m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        m_mailbox.setFactsPerTurn(email::EmailListModel::FactsSlice); // a slice a turn, however fast
        m_mailbox.replaceAll(generatedMail(40000, 29));
        QVERIFY(!m_mailbox.factsReady());
        QVERIFY(m_model->isGrouping());
        const auto retag = [this](int row, const QStringList &tags) {
            const EmailPtr email = m_mailbox.at(row);
            email->tags = tags;
            m_mailbox.notifyChanged({email});
        };
        retag(39000, {"INBOX", "PINNED"}); // not read yet
        m_mailbox.removeById(m_mailbox.at(100)->id);
        m_mailbox.append({mail("early", "2026-12-13T14:58:00Z", {"INBOX"})});
        QCoreApplication::processEvents(); // one slice read
        QVERIFY(!m_mailbox.factsReady());
        retag(0, {"INBOX", "PINNED"}); // read already
        m_mailbox.at(1)->setReceivedDate(QStringLiteral("2026-12-13T14:59:00Z"));
        m_mailbox.notifyChanged({m_mailbox.at(1)});
        m_mailbox.removeById(m_mailbox.at(39990)->id);
        QTRY_VERIFY(!m_model->isGrouping());
        QVERIFY(m_mailbox.factsReady());
        QCOMPARE(rowsOf(*m_model), groupedByTheRules(m_mailbox.emails(), QStringLiteral("INBOX"), now));
    }

    // New mail into a large list lands exactly where a full regroup puts it. A small batch is
    // inserted row by row (the view keeps its rows); a wide one may be built again, with the same
    // result.
    void newMailIntoALargeListMatchesARegroup_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("rowByRow");
        QTest::newRow("a few new messages") << 12 << true;
        QTest::newRow("a wide batch") << 1000 << false;
    }

    void newMailIntoALargeListMatchesARegroup()
    {
        QFETCH(int, size);
        QFETCH(bool, rowByRow);
        m_mailbox.replaceAll(generatedMail(5000, 3));
        QAbstractItemModelTester tester(m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(m_model.get(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
        const int before = m_model->count();

        const QList<EmailPtr> batch = generatedMail(size, 4, QStringLiteral("new"));
        m_mailbox.append(batch);

        pages::GroupedEmailModel fresh;
        fresh.setNow(QDateTime(QDate(2026, 12, 13), QTime(15, 0), Qt::UTC));
        fresh.setSource(&m_mailbox);
        QCOMPARE(rowsOf(*m_model), rowsOf(fresh));
        QVERIFY(m_model->count() > before);
        if (rowByRow) {
            QCOMPARE(resets.count(), 0);
            QVERIFY(inserted.count() > 0);
        }
    }

    void trickyDatesFallInTheirGroup_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("group");
        for (const auto &[date, group] : trickyDates())
            QTest::newRow(*date ? date : "(empty)") << QString::fromUtf8(date) << QString::fromUtf8(group);
    }

    void trickyDatesFallInTheirGroup()
    {
        QFETCH(QString, date);
        QFETCH(QString, group);
        LocalZone berlin("Europe/Berlin");
        m_mailbox.replaceAll({mail("m", date, {"INBOX"})});
        pages::GroupedEmailModel model;
        model.setNow(berlinMonday());
        model.setSource(&m_mailbox);
        QCOMPARE(rowsOf(model), QStringList{group + QStringLiteral(":m")});
    }

    // The tricky dates together, with messages of the same instant written differently, pinned ones
    // and ones in other folders, in several mailbox orders: every folder lists exactly what the rules
    // give, built in one go and fed in batches.
    void trickyDatesListAsTheRulesSay()
    {
        LocalZone berlin("Europe/Berlin");
        QList<EmailPtr> emails;
        int n = 0;
        for (const auto &[date, group] : trickyDates()) {
            emails << mail(QStringLiteral("d%1").arg(n++), QString::fromUtf8(date), {"INBOX"});
            emails << mail(QStringLiteral("d%1").arg(n++), QString::fromUtf8(date), {"SENT", "PINNED"});
        }
        for (const char *sameInstant : {"2026-03-27T10:00:00Z", "2026-03-27T11:00:00+01:00", "2026-03-27T11:00:00",
                                        "2026-03-27T10:00:00.000Z", "2026-03-27T10:00:00.001Z"})
            emails << mail(QStringLiteral("s%1").arg(n++), QString::fromUtf8(sameInstant), {"INBOX", "UNREAD"});
        emails << mail("p1", "2026-03-29T12:00:00Z", {"INBOX", "PINNED"}) << mail("p2", "not a date", {"PINNED", "INBOX"})
               << mail("p3", "2026-03-29T12:00:00Z", {"INBOX", "PINNED"}) << mail("t1", "2026-03-30T01:00:00", {"TRASH"});

        QRandomGenerator random(7);
        for (int order = 0; order < 4; ++order) {
            if (order > 0)
                std::shuffle(emails.begin(), emails.end(), random);
            m_mailbox.replaceAll(emails);
            pages::GroupedEmailModel whole;
            whole.setNow(berlinMonday());
            whole.setSource(&m_mailbox);

            m_mailbox.replaceAll(emails.mid(0, 9));
            pages::GroupedEmailModel fed;
            fed.setNow(berlinMonday());
            fed.setSource(&m_mailbox);
            for (qsizetype at = 9; at < emails.size(); at += 9)
                m_mailbox.append(emails.mid(at, 9));
            QCOMPARE(m_mailbox.emails(), emails);

            for (const auto folder : {email::SelectedEmailMenu::Inbox, email::SelectedEmailMenu::Sent, email::SelectedEmailMenu::Trash}) {
                whole.setFolder(folder);
                fed.setFolder(folder);
                const QStringList expected = groupedByTheRules(emails, email::folderTag(folder), berlinMonday());
                QVERIFY(!expected.isEmpty());
                QCOMPARE(rowsOf(whole), expected);
                QCOMPARE(rowsOf(fed), expected);
            }
        }
    }

    // A long run of every change the mailbox sees, mixed: mail arriving, records going from the
    // middle of the mailbox, tags and dates changed and announced one by one or all at once, and the
    // folder switched. After each step the list holds what the rules give for the mailbox as it is.
    void aRunOfMixedChangesListsAsTheRulesSay()
    {
        const QDateTime now(QDate(2026, 12, 13), QTime(15, 0), Qt::UTC);
        m_mailbox.replaceAll(generatedMail(300, 31));
        QAbstractItemModelTester tester(m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QString tagSets[] = {"INBOX", "INBOX,UNREAD", "INBOX,PINNED", "SENT", "SENT,PINNED", "TRASH", "SPAM", "DRAFT", "IMPORTANT"};
        const auto anyTags = [&](QRandomGenerator &random) {
            return tagSets[random.bounded(int(std::size(tagSets)))].split(QLatin1Char(','));
        };
        const email::SelectedEmailMenu folders[] = {email::SelectedEmailMenu::Inbox, email::SelectedEmailMenu::Sent,
                                                    email::SelectedEmailMenu::Trash, email::SelectedEmailMenu::Spam,
                                                    email::SelectedEmailMenu::Draft};
        QRandomGenerator random(37);
        for (int step = 0; step < 300; ++step) {
            const EmailPtr some = m_mailbox.at(int(random.bounded(m_mailbox.count())));
            switch (random.bounded(6)) {
            case 0:
                m_mailbox.append(generatedMail(1 + int(random.bounded(3)), 1000 + quint32(step), QStringLiteral("n")));
                break;
            case 1:
                m_mailbox.removeById(some->id);
                break;
            case 2:
                some->tags = anyTags(random);
                m_mailbox.notifyChanged({some});
                break;
            case 3:
                some->setReceivedDate(now.addSecs(-60 * qint64(random.bounded(20 * 24 * 60))).toString(Qt::ISODate));
                m_mailbox.notifyChanged({some});
                break;
            case 4:
                for (int i = 0; i < 5; ++i)
                    m_mailbox.at(int(random.bounded(m_mailbox.count())))->tags = anyTags(random);
                m_mailbox.notifyChanged();
                break;
            case 5:
                m_model->setFolder(folders[random.bounded(int(std::size(folders)))]);
                break;
            }
            const auto folder = static_cast<email::SelectedEmailMenu>(m_model->folder());
            QCOMPARE(rowsOf(*m_model), groupedByTheRules(m_mailbox.emails(), email::folderTag(folder), now));
            const EmailPtr listed = m_model->emailAt(int(random.bounded(std::max(1, m_model->count()))));
            if (listed)
                QCOMPARE(m_model->idAt(m_model->rowOfId(listed->id)), listed->id);
        }
    }

    // The rows name the mailbox's rows: when the mailbox goes, so do they.
    void aMailboxThatGoesTakesTheRows()
    {
        auto mailbox = std::make_unique<email::EmailListModel>();
        mailbox->replaceAll({mail("a", "2026-12-13T08:00:00Z", {"INBOX"})});
        pages::GroupedEmailModel model;
        model.setSource(mailbox.get());
        QCOMPARE(model.count(), 1);
        QSignalSpy counted(&model, &pages::GroupedEmailModel::countChanged);
        mailbox.reset();
        QCOMPARE(model.count(), 0);
        QCOMPARE(counted.count(), 1);
        QCOMPARE(model.idAt(0), QString());
        QCOMPARE(model.rowOfId(QStringLiteral("a")), -1);
    }

    void sameInstantKeepsMailboxOrder()
    {
        m_mailbox.replaceAll({mail("a", "2026-12-13T08:00:00Z", {"INBOX"}), mail("b", "2026-12-13T08:00:00Z", {"INBOX"}),
                              mail("c", "2026-12-13T08:00:00Z", {"INBOX"})});
        QCOMPARE(rowsOf(*m_model), QStringList({"TODAY:a", "TODAY:b", "TODAY:c"}));
    }

    void roles()
    {
        const QModelIndex first = m_model->index(1);
        QCOMPARE(first.data(pages::GroupedEmailModel::IdRole).toString(), QStringLiteral("today"));
        QCOMPARE(first.data(pages::GroupedEmailModel::TimeTextRole).toString(), QStringLiteral("08:00 AM"));
        QCOMPARE(first.data(pages::GroupedEmailModel::GroupRole).toString(), QStringLiteral("TODAY"));
        const QModelIndex broken = m_model->index(6);
        QCOMPARE(broken.data(pages::GroupedEmailModel::TimeTextRole).toString(), QString());
    }

    void mailboxIdIndex()
    {
        QVERIFY(m_mailbox.containsId(QStringLiteral("sat")));
        m_mailbox.append({mail("sat", "2026-12-12T09:00:00Z", {"INBOX"})});
        QCOMPARE(m_mailbox.removeById(QStringLiteral("sat")), 2);
        QVERIFY(!m_mailbox.containsId(QStringLiteral("sat")));
        // The rows after those that went are found where they now stand.
        for (int row = 0; row < m_mailbox.count(); ++row)
            QCOMPARE(m_mailbox.rowOf(m_mailbox.at(row).get()), row);
        QVERIFY(m_mailbox.containsId(QStringLiteral("today")));
        QAbstractItemModelTester tester(&m_mailbox, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m_mailbox.replaceAll({});
        QVERIFY(!m_mailbox.containsId(QStringLiteral("today")));
    }
};

QTEST_GUILESS_MAIN(GroupedEmailModelTest)
#include "tst_grouped_email_model.moc"
