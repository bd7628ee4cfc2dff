/*
 * Turns a received date into its day-group name and lists those names in display order.
 * DayBoundaries fixes its limits from one moment; a date is then reduced to an instant and a
 * weekday, which slotOf maps to a small number and slotName to text.
 */
#include "EmailGroups.h"

#include <array>

namespace tovira::pages::EmailGroups {

QString weekdayName(int isoDayOfWeek)
{
    static const std::array<QString, 7> names = {
        QStringLiteral("MONDAY"), QStringLiteral("TUESDAY"),  QStringLiteral("WEDNESDAY"), QStringLiteral("THURSDAY"),
        QStringLiteral("FRIDAY"), QStringLiteral("SATURDAY"), QStringLiteral("SUNDAY"),
    };
    // Monday, 1, gives index 0 and Sunday, 7, gives 6; 0 would also give SUNDAY.
    return names.at(static_cast<std::size_t>((isoDayOfWeek + 6) % 7));
}

namespace {
QDateTime localMidnightOf(const QDateTime &now)
{
    return QDateTime(now.toLocalTime().date(), QTime(0, 0), Qt::LocalTime);
}
} // namespace

// The later two limits are computed from m_todayStart, so it must stay declared first.
DayBoundaries::DayBoundaries(const QDateTime &now)
    : m_todayStart(localMidnightOf(now).toMSecsSinceEpoch())
    , m_yesterdayStart(m_todayStart - 24 * 3600 * 1000LL)
    , m_weekStart(m_todayStart - 7 * 24 * 3600 * 1000LL)
{
}

QString DayBoundaries::groupOf(const QDateTime &date) const
{
    if (!date.isValid())
        return Older;
    return groupOf(date.toMSecsSinceEpoch(), date.date().dayOfWeek());
}

QString DayBoundaries::groupOf(qint64 instant, int weekday) const
{
    return slotName(slotOf(instant, weekday));
}

QString DayBoundaries::slotName(int slot)
{
    switch (slot) {
    case TodaySlot:
        return Today;
    case YesterdaySlot:
        return Yesterday;
    case OlderSlot:
        return Older;
    default:
        // Undoes weekdaySlot: slot 2 is MONDAY, slot 8 SUNDAY.
        return weekdayName(slot - 1);
    }
}

QString getGroupName(const QDateTime &date, const QDateTime &now)
{
    return DayBoundaries(now).groupOf(date);
}

QStringList getOrderedGroups(const QDateTime &now)
{
    QStringList groups = {Pinned, Today, Yesterday};
    const QDate today = now.toLocalTime().date();
    // Seven steps, because a date just after the week limit carries today's own weekday: on a
    // Wednesday the run is TUESDAY back to WEDNESDAY.
    for (int back = 1; back <= 7; ++back)
        groups << weekdayName(today.addDays(-back).dayOfWeek());
    groups << Older;
    return groups;
}

} // namespace tovira::pages::EmailGroups
