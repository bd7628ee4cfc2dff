#pragma once

#include <QLoggingCategory>
#include <QString>

namespace tovira::system {

// The diagnostic log: framed multi-line entries on the console, in development builds only.
// Release builds compile the category with debug output off, so nothing is printed.
Q_DECLARE_LOGGING_CATEGORY(lcDiagnostic)

void logDiagnostic(const QString &message);

// The framed form of an entry, one frame line per message line.
QString frameLogEntry(const QString &message);

} // namespace tovira::system
