// The message list model: folder filter, the PINNED rule, group order, newest first, and change
// tracking of the mailbox list beneath it.

#include "domain/email/EmailListModel.h"
#include "domain/email/SelectedEmailMenu.h"
#include "pages/email/list/GroupedEmailModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <ctime>

using namespace tovira;
using email::Email;
using email::EmailPtr;

namespace {
EmailPtr mail(const QString &id, const QString &date, QStringList tags)
{
    auto email = std::make_shared<Email>();
    email->id = id;
    email->receivedDate = date;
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

    // A notification that leaves every row in place refreshes the rows where they are (the view
    // keeps its delegates); one that moves a row rebuilds the list.
    void notifyRefreshesInPlaceUnlessTheOrderChanges()
    {
        QSignalSpy resets(m_model.get(), &QAbstractItemModel::modelReset);
        QSignalSpy refreshed(m_model.get(), &QAbstractItemModel::dataChanged);

        m_mailbox.findById(QStringLiteral("thu"))->tags = {QStringLiteral("INBOX")}; // read: same place
        m_mailbox.notifyChanged();
        QCOMPARE(resets.count(), 0);
        QCOMPARE(refreshed.count(), 1);
        QCOMPARE(refreshed.first().at(0).toModelIndex().row(), 0);
        QCOMPARE(refreshed.first().at(1).toModelIndex().row(), m_model->count() - 1);
        QCOMPARE(m_model->index(4).data(pages::GroupedEmailModel::TagsRole).toStringList(),
                 QStringList{QStringLiteral("INBOX")});

        m_mailbox.findById(QStringLiteral("old"))->tags << QStringLiteral("PINNED"); // moves to the top
        m_mailbox.notifyChanged();
        QCOMPARE(resets.count(), 1);
        QCOMPARE(rowsOf(*m_model).constFirst(), QStringLiteral("PINNED:old"));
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
        QVERIFY(m_mailbox.containsId(QStringLiteral("today")));
        QAbstractItemModelTester tester(&m_mailbox, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m_mailbox.replaceAll({});
        QVERIFY(!m_mailbox.containsId(QStringLiteral("today")));
    }
};

QTEST_GUILESS_MAIN(GroupedEmailModelTest)
#include "tst_grouped_email_model.moc"
