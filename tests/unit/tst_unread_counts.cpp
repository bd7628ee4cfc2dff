// The unread counts of the folders follow the mailbox list as mail arrives, is read, moves and goes;
// and a sender's avatar: initials and a colour of its own that white initials can be read on.

#include "domain/email/EmailListModel.h"
#include "domain/email/MailTags.h"
#include "domain/email/SelectedEmailMenu.h"
#include "domain/email/UnreadCounts.h"
#include "domain/system/BackgroundSlices.h"
#include "widgets/AvatarLook.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <optional>

using namespace tovira;
using email::Email;
using email::EmailPtr;
using email::SelectedEmailMenu;
using email::UnreadCounts;
namespace tag = email::tag;

namespace {

EmailPtr record(const QString &id, const QStringList &tags)
{
    return Email::fromJson(QJsonObject{
        {QStringLiteral("_id"), id},
        {QStringLiteral("received_from"), QStringLiteral("ana@example.org")},
        {QStringLiteral("received_date"), QStringLiteral("2024-05-01T10:00:00.000Z")},
        {QStringLiteral("tags"), QJsonArray::fromStringList(tags)},
    });
}

double luminance(const QColor &color)
{
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

} // namespace

class UnreadCountsTest : public QObject
{
    Q_OBJECT

private slots:
    // A large new list is counted a slice a turn, and told once: rows that come, change and go
    // between the slices, ahead of the count and behind it, leave the counts a list counted at
    // once holds.
    void aLargeNewListIsCountedInSlices()
    {
        email::EmailListModel list;
        UnreadCounts counts(&list);
        counts.setSlices(4, 3);
        QSignalSpy changed(&counts, &UnreadCounts::countsChanged);
        QList<EmailPtr> emails;
        for (int i = 0; i < 12; ++i)
            emails << record(QStringLiteral("m%1").arg(i), i % 2 == 0 ? QStringList{tag::Inbox, tag::Unread}
                                                                       : QStringList{tag::Inbox});
        list.replaceAll(emails);
        QVERIFY(counts.isRecounting());
        QCOMPARE(changed.size(), 0); // nothing told before the whole list is counted

        // Behind the count (m0 is counted) and ahead of it (m8, m9, m10 are not).
        emails[0]->tags = {tag::Inbox};
        list.notifyChanged({emails[0]});
        emails[9]->tags = {tag::Spam, tag::Unread};
        list.notifyChanged({emails[9]});
        QCOMPARE(list.removeById(QStringLiteral("m8")), 1);
        QCOMPARE(list.removeById(QStringLiteral("m2")), 1);
        list.append({record(QStringLiteral("late"), {tag::Inbox, tag::Unread, tag::Pinned}), emails[10]});
        QVERIFY(counts.isRecounting());
        QTRY_VERIFY(!counts.isRecounting());
        QCOMPARE(changed.size(), 1);

        UnreadCounts atOnce(&list);
        QCOMPARE(atOnce.byTag(), counts.byTag());
        // m4, m6, m10 (listed twice, counted once) and late; m9 in the spam.
        QCOMPARE(counts.inbox(), 4);
        QCOMPARE(counts.inFolder(SelectedEmailMenu::Spam), 1);
        QCOMPARE(counts.pinned(), 1);
    }

    // While the rows a user waits for are being made, a recount waits; once they are made it goes on,
    // and ends with the counts a list counted at once holds.
    void aRecountWaitsWhileRowsAreMade()
    {
        email::EmailListModel list;
        UnreadCounts counts(&list);
        counts.setSlices(4, 3);
        QList<EmailPtr> emails;
        for (int i = 0; i < 12; ++i)
            emails << record(QStringLiteral("m%1").arg(i), i % 3 == 0 ? QStringList{tag::Inbox, tag::Unread}
                                                                       : QStringList{tag::Inbox});
        std::optional<system::BackgroundSlices::Hold> rowsBeingMade{std::in_place};
        list.replaceAll(emails);
        QTest::qWait(50); // four slices' worth of turns, and more
        QVERIFY(counts.isRecounting());
        QCOMPARE(counts.inbox(), 0);

        rowsBeingMade.reset();
        QTRY_VERIFY(!counts.isRecounting());
        QCOMPARE(counts.inbox(), 4);
        UnreadCounts atOnce(&list);
        QCOMPARE(atOnce.byTag(), counts.byTag());
    }

    // Arrival, reading, a move to the trash, deletion, a new list and a record listed twice each
    // leave the counts the folders really hold.
    void followsTheList()
    {
        email::EmailListModel list;
        UnreadCounts counts(&list);
        QSignalSpy changed(&counts, &UnreadCounts::countsChanged);
        QCOMPARE(counts.inbox(), 0);

        const EmailPtr a = record(QStringLiteral("a"), {tag::Inbox, tag::Unread});
        const EmailPtr b = record(QStringLiteral("b"), {tag::Unread, tag::Inbox, tag::Pinned});
        const EmailPtr c = record(QStringLiteral("c"), {tag::Inbox});
        const EmailPtr d = record(QStringLiteral("d"), {tag::Spam, tag::Unread});
        list.append({a, b, c, d});
        QCOMPARE(counts.inbox(), 2);
        QCOMPARE(counts.inFolder(SelectedEmailMenu::Spam), 1);
        QCOMPARE(counts.inFolder(SelectedEmailMenu::Sent), 0);
        QCOMPARE(counts.pinned(), 1);
        QCOMPARE(counts.byTag().value(tag::Pinned).toInt(), 1);
        QCOMPARE(counts.title(), QStringLiteral("Tovira (2)"));
        QCOMPARE(changed.size(), 1);

        // Read: the tag goes and the row is told.
        a->tags = {tag::Inbox};
        list.notifyChanged({a});
        QCOMPARE(counts.inbox(), 1);

        // A change that leaves the counts as they were says nothing.
        changed.clear();
        c->tags = {tag::Inbox, tag::Reply};
        list.notifyChanged({c});
        QCOMPARE(changed.size(), 0);

        // Trashed: the trash drops every other tag, UNREAD included.
        b->tags = {tag::Trash};
        list.notifyChanged({b});
        QCOMPARE(counts.inbox(), 0);
        QCOMPARE(counts.pinned(), 0);
        QCOMPARE(counts.inFolder(SelectedEmailMenu::Trash), 0);
        QCOMPARE(counts.title(), QStringLiteral("Tovira"));

        // Unread again in another folder, then gone.
        d->tags = {tag::Unread, tag::Inbox};
        list.notifyChanged();
        QCOMPARE(counts.inbox(), 1);
        QCOMPARE(counts.inFolder(SelectedEmailMenu::Spam), 0);
        list.removeById(QStringLiteral("d"));
        QCOMPARE(counts.inbox(), 0);

        // A new list, with one record listed twice: counted once.
        const EmailPtr e = record(QStringLiteral("e"), {tag::Inbox, tag::Unread});
        list.replaceAll({e, e, record(QStringLiteral("f"), {tag::Draft, tag::Unread})});
        QCOMPARE(counts.inbox(), 1);
        QCOMPARE(counts.inFolder(SelectedEmailMenu::Draft), 1);
        list.removeById(QStringLiteral("e"));
        QCOMPARE(counts.inbox(), 0);
    }

    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("initials");
        QTest::newRow("first and last name") << "Ana María López" << "ana@example.org" << "AL";
        QTest::newRow("one name") << "ana" << "ana@example.org" << "A";
        QTest::newRow("quoted, surname first") << "\"López, Ana\"" << "" << "LA";
        QTest::newRow("no name: parts of the address") << "" << "ana.lopez@example.org" << "AL";
        QTest::newRow("no name: plain address") << "" << "noreply@example.org" << "N";
        QTest::newRow("name of symbols only") << "—" << "bob_smith@example.org" << "BS";
        QTest::newRow("letters beyond the basic plane") << "𝐀da 𝐁yron" << "" << "𝐀𝐁";
        QTest::newRow("digits") << "3M Support" << "" << "3S";
        QTest::newRow("nothing usable") << "" << "@" << "?";
    }

    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, initials);
        QCOMPARE(widgets::AvatarLook::initials(name, address), initials);
    }

    // One sender, one colour, whatever the letter case; different senders spread over the palette.
    void colourFromTheAddress()
    {
        const QColor ana = widgets::AvatarLook::colorFor(QStringLiteral("ana@example.org"));
        QCOMPARE(widgets::AvatarLook::colorFor(QStringLiteral(" Ana@Example.ORG ")), ana);
        QVERIFY(widgets::AvatarLook::palette().contains(ana));
        QSet<QRgb> seen;
        for (int i = 0; i < 200; ++i)
            seen.insert(widgets::AvatarLook::colorFor(QStringLiteral("user%1@example.org").arg(i)).rgb());
        QVERIFY2(seen.size() >= widgets::AvatarLook::palette().size() - 1, "the addresses use the whole palette");
    }

    // White initials are readable on every colour: a contrast ratio of at least 4.5 to 1.
    void paletteIsReadable()
    {
        for (const QColor &color : widgets::AvatarLook::palette()) {
            const double ratio = 1.05 / (luminance(color) + 0.05);
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 gives %2").arg(color.name()).arg(ratio)));
        }
    }
};

QTEST_GUILESS_MAIN(UnreadCountsTest)
#include "tst_unread_counts.moc"
