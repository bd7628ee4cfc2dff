#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Catches what the diagnostic log writes while it lives, each entry as the text inside its frame,
// with the log's debug level turned on (release builds keep it quiet otherwise). Warnings of other
// categories still reach stderr. One at a time.
class DiagnosticCapture
{
public:
    DiagnosticCapture();
    ~DiagnosticCapture();
    DiagnosticCapture(const DiagnosticCapture &) = delete;
    DiagnosticCapture &operator=(const DiagnosticCapture &) = delete;

    QStringList entries;

    // The entries that contain `text`, one after another, joined by new lines.
    QString containing(const QString &text) const;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QtMessageHandler m_previous = nullptr;
};
