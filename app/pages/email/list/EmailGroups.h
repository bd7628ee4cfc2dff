#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace tovira::pages {

// The day groups of the message list, newest first: PINNED, TODAY, YESTERDAY, the weekdays of the
// past week counting back from yesterday, and LAST WEEK OR OLDER.
namespace EmailGroups {

inline const QString Pinned = QStringLiteral("PINNED");
inline const QString Today = QStringLiteral("TODAY");
inline const QString Yesterday = QStringLiteral("YESTERDAY");
inline const QString Older = QStringLiteral("LAST WEEK OR OLDER");

// Group of a received date, relative to `now`. Day boundaries are local midnights, and the
// yesterday and week boundaries are exact spans of 24 and 168 hours before today's midnight, so
// across a daylight-saving change they fall at 23:00 or 01:00. A date that did not parse is OLDER.
QString getGroupName(const QDateTime &date, const QDateTime &now = QDateTime::currentDateTime());

// Every group name in display order for `now`.
QStringList getOrderedGroups(const QDateTime &now = QDateTime::currentDateTime());

QString weekdayName(int isoDayOfWeek);

// The boundaries of one moment, computed once for grouping many dates.
class DayBoundaries
{
public:
    explicit DayBoundaries(const QDateTime &now);
    QString groupOf(const QDateTime &date) const;
    // The same for a date already read: its instant in milliseconds since the epoch and its weekday
    // as written (1 Monday to 7 Sunday; 0 for a text that is no date, which is OLDER).
    QString groupOf(qint64 instant, int weekday) const;

    // The same as a small number, for grouping many records without making a text for each:
    // TodaySlot, YesterdaySlot, a weekday's slot (weekdaySlot), or OlderSlot.
    static constexpr int TodaySlot = 0;
    static constexpr int YesterdaySlot = 1;
    static constexpr int OlderSlot = 9;
    static constexpr int SlotCount = 10;
    static constexpr int weekdaySlot(int isoDayOfWeek) { return 1 + isoDayOfWeek; }
    int slotOf(qint64 instant, int weekday) const
    {
        if (weekday < 1 || weekday > 7)
            return OlderSlot;
        if (instant > m_todayStart)
            return TodaySlot;
        if (instant > m_yesterdayStart)
            return YesterdaySlot;
        if (instant <= m_weekStart)
            return OlderSlot;
        // The weekday as written: a UTC text gives its UTC weekday, a local text its local one.
        return weekdaySlot(weekday);
    }
    // The group name of a slot.
    static QString slotName(int slot);

private:
    // Instants in milliseconds since the epoch: comparing a UTC date with a local QDateTime converts
    // the local one through mktime on every comparison, which re-reads the time zone (a stat of
    // /etc/localtime each time) and made grouping a large mailbox take seconds.
    qint64 m_todayStart;
    qint64 m_yesterdayStart;
    qint64 m_weekStart;
};

} // namespace EmailGroups

} // namespace tovira::pages
