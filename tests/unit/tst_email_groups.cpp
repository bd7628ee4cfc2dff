// Day groups and their order, and the time-of-day text, in a fixed time zone with a daylight-saving
// change (Europe/Berlin: clocks went back on 2026-10-25 at 03:00 and forward on 2026-03-29 at 02:00).

#include "pages/email/list/EmailGroups.h"
#include "utils/TimeFormatter.h"

#include <QTest>

#include <ctime>

using namespace tovira;
using pages::EmailGroups::getGroupName;
using pages::EmailGroups::getOrderedGroups;

namespace {
// Checks the functions that name a message's day group, order the groups and print a time of day,
// each against fixed dates. local() reads an ISO text without an offset as local time, so its
// result depends on the zone that initTestCase sets before the first test. Message dates go
// through utils::parseReceivedDate first, as a text from the backend would, and its result is
// handed to getGroupName or to the formatter. The current time is an argument of the group
// functions, so the results do not depend on the day of the run.
QDateTime local(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}
} // namespace

class EmailGroupsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // tzset makes the C library read TZ again. Without a fixed zone the midnight and
        // clock-change rows would depend on the machine.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    void groupNames_data()
    {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("group");
        // Sunday 2026-12-13, 15:00 local.
        const QString sunday = QStringLiteral("2026-12-13T15:00:00");
        QTest::newRow("earlier today") << sunday << "2026-12-13T08:00:00" << "TODAY";
        // TODAY has no upper end, so a date weeks ahead lands there too.
        QTest::newRow("in the future") << sunday << "2027-01-02T08:00:00" << "TODAY";
        // TODAY begins just after midnight; the instant of midnight itself still counts as the day
        // before.
        QTest::newRow("exactly midnight is yesterday") << sunday << "2026-12-13T00:00:00" << "YESTERDAY";
        QTest::newRow("yesterday") << sunday << "2026-12-12T09:00:00" << "YESTERDAY";
        QTest::newRow("thursday") << sunday << "2026-12-10T09:00:00" << "THURSDAY";
        QTest::newRow("previous sunday morning") << sunday << "2026-12-06T09:00:00" << "SUNDAY";
        // Today's midnight less 168 hours is 2026-12-06 00:00:00. That instant is already old, and
        // one second later is the oldest moment that still gets a weekday.
        QTest::newRow("exactly 168 h before midnight") << sunday << "2026-12-06T00:00:00" << "LAST WEEK OR OLDER";
        QTest::newRow("one second later") << sunday << "2026-12-06T00:00:01" << "SUNDAY";
        QTest::newRow("old") << sunday << "2026-10-01T12:00:00" << "LAST WEEK OR OLDER";
        // UTC texts compare as instants; the weekday is the UTC one.
        QTest::newRow("utc just after local midnight") << sunday << "2026-12-12T23:30:00Z" << "TODAY";
        // 23:30 UTC on Thursday is 00:30 on Friday in Berlin, yet the group is THURSDAY: the name
        // comes from the UTC date, while the boundaries come from local midnight.
        QTest::newRow("utc weekday as written") << sunday << "2026-12-10T23:30:00Z" << "THURSDAY";
        // 01:30 at +02:00 is 23:30 UTC on the 10th, the same instant as the row above, so it gets
        // the same group.
        QTest::newRow("offset is read as utc") << sunday << "2026-12-11T01:30:00+02:00" << "THURSDAY";
        // Clocks went back on Sunday 2026-10-25, a day of 25 hours: the 168 h boundary before
        // Monday 26 midnight falls at 01:00 on Monday 19, not at midnight.
        const QString afterFallBack = QStringLiteral("2026-10-26T12:00:00");
        QTest::newRow("dst: 00:30 on the 19th is older") << afterFallBack << "2026-10-19T00:30:00" << "LAST WEEK OR OLDER";
        QTest::newRow("dst: 01:30 on the 19th is monday") << afterFallBack << "2026-10-19T01:30:00" << "MONDAY";
        // Clocks went forward on Sunday 2026-03-29: "yesterday" starts at 23:00 on Saturday 28.
        const QString afterSpringForward = QStringLiteral("2026-03-30T12:00:00");
        QTest::newRow("dst: sunday 00:30 is yesterday") << afterSpringForward << "2026-03-29T00:30:00" << "YESTERDAY";
        QTest::newRow("dst: saturday 23:30 is yesterday") << afterSpringForward << "2026-03-28T23:30:00" << "YESTERDAY";
        QTest::newRow("dst: saturday 22:30 is saturday") << afterSpringForward << "2026-03-28T22:30:00" << "SATURDAY";
        // A date that cannot be parsed sorts with the oldest mail, so the message still has a
        // group.
        QTest::newRow("unparsable date") << sunday << "not a date" << "LAST WEEK OR OLDER";
    }

    void groupNames()
    {
        QFETCH(QString, now);
        QFETCH(QString, date);
        QFETCH(QString, group);
        QCOMPARE(getGroupName(utils::parseReceivedDate(date), local(now.toLatin1())), group);
    }

    // The weekdays run backwards from yesterday's, and today's own weekday comes last: a message
    // can get that name only from nearly a week ago, like the SUNDAY row above for a Sunday.
    void orderStartsWithYesterdaysWeekday_data()
    {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QStringList>("weekdays");
        QTest::newRow("wednesday") << "2026-12-16T10:00:00"
                                   << QStringList{"TUESDAY", "MONDAY", "SUNDAY", "SATURDAY", "FRIDAY", "THURSDAY", "WEDNESDAY"};
        QTest::newRow("monday") << "2026-12-14T10:00:00"
                                << QStringList{"SUNDAY", "SATURDAY", "FRIDAY", "THURSDAY", "WEDNESDAY", "TUESDAY", "MONDAY"};
    }

    void orderStartsWithYesterdaysWeekday()
    {
        QFETCH(QString, now);
        QFETCH(QStringList, weekdays);
        const QStringList groups = getOrderedGroups(local(now.toLatin1()));
        QCOMPARE(groups.mid(0, 3), QStringList({"PINNED", "TODAY", "YESTERDAY"}));
        QCOMPARE(groups.mid(3, 7), weekdays);
        QCOMPARE(groups.last(), QStringLiteral("LAST WEEK OR OLDER"));
    }

    void timeOfDay_data()
    {
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<QString>("text");
        // On the twelve-hour clock hour 0 is shown as 12 AM and hour 12 as 12 PM; 13 becomes 01,
        // with a leading zero.
        QTest::newRow("midnight") << 0 << 5 << "12:05 AM";
        QTest::newRow("morning") << 9 << 7 << "09:07 AM";
        QTest::newRow("noon") << 12 << 0 << "12:00 PM";
        QTest::newRow("afternoon") << 13 << 30 << "01:30 PM";
        QTest::newRow("last minute") << 23 << 59 << "11:59 PM";
    }

    void timeOfDay()
    {
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(QString, text);
        QCOMPARE(utils::TimeFormatter::formatTimeWithAmPm(hour, minute), text);
    }

    void receivedDateAsLocalTime_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("text");
        QTest::newRow("local text") << "2026-12-13T00:30:00" << "12:30 AM";
        // Berlin is one hour ahead of UTC in winter, so 23:10 becomes 00:10 the next day; in July
        // it is two hours ahead and gives 01:10.
        QTest::newRow("utc, an hour ahead in winter") << "2026-12-13T23:10:00Z" << "12:10 AM";
        QTest::newRow("utc, two hours ahead in summer") << "2026-07-01T23:10:00.000Z" << "01:10 AM";
        QTest::newRow("space separator") << "2026-12-13 12:05:00" << "12:05 PM";
        QTest::newRow("unparsable shows nothing") << "yesterday" << "";
        QTest::newRow("empty shows nothing") << "" << "";
    }

    void receivedDateAsLocalTime()
    {
        QFETCH(QString, date);
        QFETCH(QString, text);
        QCOMPARE(utils::TimeFormatter::formatUTCAsLocalTimeWithAmPm(utils::parseReceivedDate(date)), text);
    }
};

QTEST_GUILESS_MAIN(EmailGroupsTest)
#include "tst_email_groups.moc"
