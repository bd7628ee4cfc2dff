#include "EmailGroups.h"

#include <array>

namespace tovira::pages::EmailGroups {

QString weekdayName(int isoDayOfWeek)
{
    static const std::array<QString, 7> names = {
        QStringLiteral("MONDAY"), QStringLiteral("TUESDAY"),  QStringLiteral("WEDNESDAY"), QStringLiteral("THURSDAY"),
        QStringLiteral("FRIDAY"), QStringLiteral("SATURDAY"), QStringLiteral("SUNDAY"),
    };
    return names.at(static_cast<std::size_t>((isoDayOfWeek + 6) % 7));
}

namespace {
QDateTime localMidnightOf(const QDateTime &now)
{
    return QDateTime(now.toLocalTime().date(), QTime(0, 0), Qt::LocalTime);
}
} // namespace

QString getGroupName(const QDateTime &date, const QDateTime &now)
{
    if (!date.isValid())
        return Older;
    const QDateTime todayStart = localMidnightOf(now);
    const QDateTime yesterdayStart = todayStart.addSecs(-24 * 3600);
    const QDateTime weekStart = todayStart.addSecs(-7 * 24 * 3600);
    if (date > todayStart)
        return Today;
    if (date > yesterdayStart)
        return Yesterday;
    if (!(date > weekStart))
        return Older;
    // The weekday as written: a UTC text gives its UTC weekday, a local text its local one.
    return weekdayName(date.date().dayOfWeek());
}

QStringList getOrderedGroups(const QDateTime &now)
{
    QStringList groups = {Pinned, Today, Yesterday};
    const QDate today = now.toLocalTime().date();
    for (int back = 1; back <= 7; ++back)
        groups << weekdayName(today.addDays(-back).dayOfWeek());
    groups << Older;
    return groups;
}

} // namespace tovira::pages::EmailGroups
