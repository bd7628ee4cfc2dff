/*
 * Turns a time of day into twelve-hour text, and received ISO 8601 text into a date-time. The
 * functions share no state.
 */
#include "TimeFormatter.h"

namespace tovira::utils {

QString TimeFormatter::formatTimeWithAmPm(int hour, int minute)
{
    // Midnight and noon both show 12: 0:05 gives "12:05 AM", 12:05 gives "12:05 PM" and 13:05
    // gives "01:05 PM".
    const int shown = hour == 0 ? 12 : (hour > 12 ? hour - 12 : hour);
    return QStringLiteral("%1:%2 %3")
        .arg(shown, 2, 10, QLatin1Char('0'))
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QString TimeFormatter::formatUTCAsLocalTimeWithAmPm(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return {};
    const QTime time = dateTime.toLocalTime().time();
    return formatTimeWithAmPm(time.hour(), time.minute());
}

QDateTime parseReceivedDate(const QString &text)
{
    QString normalized = text.trimmed();
    // "2026-12-14 09:30:00" is as common in mail as the "T" form.
    if (normalized.size() > 10 && normalized.at(10) == QLatin1Char(' '))
        normalized[10] = QLatin1Char('T');
    QDateTime parsed = QDateTime::fromString(normalized, Qt::ISODateWithMs);
    if (!parsed.isValid() || normalized.size() < 10)
        return {};
    // "2026-12-14T09:30:00+02:00" becomes 07:30 UTC; a text without an offset stays local time.
    if (parsed.timeSpec() == Qt::OffsetFromUTC)
        parsed = parsed.toUTC();
    return parsed;
}

} // namespace tovira::utils
