#include "QtWindowControl.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

void QtWindowControl::attach(QWindow *window)
{
    m_window = window;
    if (window)
        m_minimumSize = window->minimumSize();
}

void QtWindowControl::waitUntilReadyToShow(std::optional<tovira::platform::WindowOptions> options,
                                           std::function<void()> then)
{
    // Zero-delay timers fire in the order they were started, which keeps requests in issue order.
    QTimer::singleShot(0, &m_queuedCalls, [this, options = std::move(options), then = std::move(then)] {
        if (options)
            apply(*options);
        if (then)
            then();
    });
}

void QtWindowControl::apply(const tovira::platform::WindowOptions &options)
{
    if (options.titleBarHidden.value_or(false))
        setFrameless();
    if (options.size)
        setSize(*options.size);
    if (options.center)
        center();
    if (options.backgroundColor)
        setBackgroundColor(*options.backgroundColor);
    if (options.skipTaskbar)
        setSkipTaskbar(*options.skipTaskbar);
}

void QtWindowControl::setFrameless()
{
    if (m_window)
        m_window->setFlag(Qt::FramelessWindowHint, true);
}

void QtWindowControl::show()
{
    if (!m_window)
        return;
    m_shownOnce = true;
    if (m_window->windowStates() & Qt::WindowMinimized)
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    m_window->setVisible(true);
}

void QtWindowControl::hide()
{
    if (m_window)
        m_window->hide();
}

void QtWindowControl::focus()
{
    if (!m_window)
        return;
    m_window->raise();
    m_window->requestActivate();
}

void QtWindowControl::close()
{
    if (m_window)
        m_window->close();
    // A hidden window's close does not end the program on its own; the last window is gone, so quit.
    QCoreApplication::quit();
}

void QtWindowControl::minimize()
{
    if (m_window)
        m_window->showMinimized();
}

void QtWindowControl::maximize()
{
    if (m_window)
        m_window->showMaximized();
}

void QtWindowControl::unmaximize()
{
    if (m_window)
        m_window->showNormal();
}

void QtWindowControl::bringToFront()
{
    if (!m_window || !m_shownOnce)
        return;
    show();
    focus();
}

void QtWindowControl::restore()
{
    if (m_window)
        m_window->showNormal();
}

bool QtWindowControl::isMaximized() const
{
    return m_window && (m_window->windowStates() & Qt::WindowMaximized);
}

bool QtWindowControl::isVisible() const
{
    return m_window && m_window->isVisible();
}

void QtWindowControl::startDragging()
{
    if (m_window)
        m_window->startSystemMove();
}

void QtWindowControl::startResizing(Qt::Edges edges)
{
    if (m_window && m_resizable)
        m_window->startSystemResize(edges);
}

void QtWindowControl::setResizable(bool resizable)
{
    m_resizable = resizable;
    if (!m_window)
        return;
    if (resizable) {
        m_window->setMinimumSize(m_minimumSize);
        m_window->setMaximumSize(QSize(16777215, 16777215) /* Qt's largest window size */);
    } else {
        m_window->setMinimumSize(m_window->size());
        m_window->setMaximumSize(m_window->size());
    }
}

void QtWindowControl::center()
{
    if (!m_window)
        return;
    QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = m_window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    m_window->setFramePosition(frame.topLeft());
}

void QtWindowControl::setBackgroundColor(QColor color)
{
    // The QML root paints the page background itself; the requested colour is what shows while the
    // window has no content yet, which Qt does not expose, so it is kept for inspection only.
    m_background = color;
}

void QtWindowControl::setSkipTaskbar(bool skip)
{
    // Every option set lists the window in the task bar, which is Qt's default for a top-level window.
    m_skipTaskbar = skip;
}

void QtWindowControl::setSize(QSize size)
{
    if (!m_window)
        return;
    // Never larger than the screen's free area: a window wider than the screen hides its own title
    // bar buttons and cuts its navigation labels. Offscreen rendering (pictures, tests) has no real
    // screen to fit and keeps the size asked for.
    const bool realScreen = QGuiApplication::platformName() != QLatin1String("offscreen");
    if (QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen(); screen && realScreen)
        size = size.boundedTo(screen->availableGeometry().size());
    if (!m_resizable) {
        m_window->setMinimumSize(size);
        m_window->setMaximumSize(size);
    } else if (size.width() < m_minimumSize.width() || size.height() < m_minimumSize.height()) {
        m_window->setMinimumSize(size.boundedTo(m_minimumSize));
    }
    m_window->resize(size);
}
