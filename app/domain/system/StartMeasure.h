#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>

class QQuickItem;
class QQuickWindow;

namespace tovira::system {

// `tovira --measure-start`: watches the root window until the first frame that shows message rows
// reaches the screen, prints the milliseconds from the start of the process to that frame as the
// last line of standard output, and ends the program. Start-up is timed as a user sees it: the
// program, its library, the stored mailbox and the first painted list, all included.
class StartMeasure : public QObject
{
    Q_OBJECT
public:
    // Gives up (status 2, a line on standard error) when no rows have shown after this long: a
    // signed-out start or an empty mailbox never shows any.
    static constexpr int GiveUpAfterMs = 120000;

    explicit StartMeasure(QQuickWindow *window);

    // Milliseconds since this process started, as the kernel counts it (10 ms steps), or since the
    // library was loaded when the kernel's figure cannot be read.
    static qint64 millisecondsSinceProcessStart();

    // Whether the message list in this window has rows laid out (at least one row item made).
    static bool showsRows(QQuickWindow *window, QPointer<QQuickItem> &list);

private:
    void finish(qint64 milliseconds);

    QQuickWindow *m_window;
    QPointer<QQuickItem> m_list;
    std::atomic<bool> m_rowsInFrame{false};
    std::atomic<bool> m_done{false};
};

} // namespace tovira::system
