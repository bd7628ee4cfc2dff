/*
 * Frames a message with box-drawing characters and writes it to the diagnostic category at debug
 * level.
 */
#include "DiagnosticLog.h"

#include <QStringList>

namespace tovira::system {

#ifdef NDEBUG
Q_LOGGING_CATEGORY(lcDiagnostic, "tovira.diagnostic", QtInfoMsg)
#else
Q_LOGGING_CATEGORY(lcDiagnostic, "tovira.diagnostic", QtDebugMsg)
#endif

QString frameLogEntry(const QString &message)
{
    static const QString rule = QString(60, QChar(0x2500));
    QStringList lines;
    lines << QChar(0x250C) + rule;
    // The message "a\nb" gives four lines, two of them rules; an empty message still gives one
    // empty framed line.
    const auto messageLines = message.split(QLatin1Char('\n'));
    for (const QString &line : messageLines)
        lines << QStringLiteral("\u2502 ") + line;
    lines << QChar(0x2514) + rule;
    return lines.join(QLatin1Char('\n'));
}

void logDiagnostic(const QString &message)
{
    // Tested first so that no frame is built when debug output is off.
    if (lcDiagnostic().isDebugEnabled())
        qCDebug(lcDiagnostic).noquote() << '\n' + frameLogEntry(message);
}

} // namespace tovira::system
