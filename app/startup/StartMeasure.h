#pragma once

#include "domain/system/UiStallWatch.h"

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
//
// The line before it tells how long the UI thread was kept from its event loop on the way: the
// longest gap from the event loop's first turn after the root view is made to that frame (no input
// and no frame could happen in it), when it ended, and when that turn came (everything before it,
// loading the library, starting the services and making the root view, happens before the window
// is first shown).
// Every gap longer than a 60 Hz frame goes to standard error, with when it ended.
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
    UiStallWatch m_watch;
    qint64 m_loopStartMs = -1; // since process start
};

} // namespace tovira::system
