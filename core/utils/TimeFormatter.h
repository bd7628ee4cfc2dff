#pragma once

#include <QDateTime>
#include <QString>

namespace tovira::utils {

// The time of day as the message list and header show it: "09:07 AM", "12:00 PM".
namespace TimeFormatter {

QString formatTimeWithAmPm(int hour, int minute);
// The instant in local time; only the time of day, never the date. An invalid date gives "".
QString formatUTCAsLocalTimeWithAmPm(const QDateTime &dateTime);

} // namespace TimeFormatter

// Reads a message's received date (ISO 8601). A text with "Z" or an offset is an instant in UTC;
// one without is local time. Anything else gives an invalid QDateTime.
QDateTime parseReceivedDate(const QString &text);

} // namespace tovira::utils
