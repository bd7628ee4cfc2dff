/*
 * Takes over Qt's process-wide message handler for as long as it lives, keeps the entries of one
 * logging category, and puts the former handler back at the end.
 */
#include "DiagnosticCapture.h"

#include <QByteArray>
#include <QLoggingCategory>

#include <cstdio>

namespace {
// The handler is a plain static function without an object, so it finds the living capture through
// this pointer.
DiagnosticCapture *current = nullptr;
}

DiagnosticCapture::DiagnosticCapture()
{
    if (current)
        qFatal("DiagnosticCapture: only one at a time");
    current = this;
    QLoggingCategory::setFilterRules(QStringLiteral("tovira.diagnostic.debug=true"));
    m_previous = qInstallMessageHandler(&DiagnosticCapture::handle);
}

DiagnosticCapture::~DiagnosticCapture()
{
    qInstallMessageHandler(m_previous);
    current = nullptr;
}

QString DiagnosticCapture::containing(const QString &text) const
{
    return entries.filter(text).join(QLatin1Char('\n'));
}

void DiagnosticCapture::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (current && context.category && QByteArray(context.category) == "tovira.diagnostic") {
        // The entry inside its frame.
        QStringList inner;
        for (const QString &line : message.split(QLatin1Char('\n'))) {
            // Only lines with the bar and space are content; "│ GET /x" is kept as "GET /x", and
            // border lines are dropped.
            if (line.startsWith(QStringLiteral("\u2502 ")))
                inner << line.mid(2);
        }
        current->entries << inner.join(QLatin1Char('\n'));
    } else if (type >= QtWarningMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}
