#pragma once

#include "platform/WindowControl.h"

#include <QPointer>
#include <QWindow>

// Window control over the QWindow the application created. Requests run in the order they are issued.
class QtWindowControl final : public tovira::platform::WindowControl
{
public:
    void attach(QWindow *window) override;
    void ensureInitialized() override {}
    void waitUntilReadyToShow(std::optional<tovira::platform::WindowOptions> options,
                              std::function<void()> then) override;

    void setFrameless() override;
    void show() override;
    void hide() override;
    void focus() override;
    void close() override;
    void minimize() override;
    void maximize() override;
    void unmaximize() override;
    void restore() override;
    bool isMaximized() const override;
    bool isVisible() const override;
    void startDragging() override;
    void startResizing(Qt::Edges edges) override;
    void setResizable(bool resizable) override;
    bool isResizable() const override { return m_resizable; }
    void center() override;
    void setBackgroundColor(QColor color) override;
    void setSkipTaskbar(bool skip) override;
    void setSize(QSize size) override;

    // Shows the window again (hidden by its close button or minimised) in front of the others, once
    // the application has shown it the first time; before that the application shows it when ready.
    void bringToFront();

    QColor backgroundColor() const { return m_background; }
    bool skipsTaskbar() const { return m_skipTaskbar; }

private:
    void apply(const tovira::platform::WindowOptions &options);

    QPointer<QWindow> m_window;
    QSize m_minimumSize;
    bool m_resizable = true;
    QColor m_background;
    bool m_skipTaskbar = false;
    bool m_shownOnce = false;
    // The context of the calls queued by waitUntilReadyToShow: they are dropped with this object.
    QObject m_queuedCalls;
};
