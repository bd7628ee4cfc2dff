#include "ToviraSnackbar.h"

namespace tovira::api {

ToviraSnackbar &ToviraSnackbar::instance()
{
    static ToviraSnackbar *snackbar = new ToviraSnackbar(); // lives for the whole process
    return *snackbar;
}

ToviraSnackbar *ToviraSnackbar::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

void ToviraSnackbar::showErrorSnackbar(const QString &message)
{
    instance().enqueue({Error, message});
}

void ToviraSnackbar::showSuccessSnackbar(const QString &message)
{
    instance().enqueue({Success, message});
}

void ToviraSnackbar::showInfoSnackbar()
{
    instance().enqueue({Info, QStringLiteral("Coming soon!")});
}

void ToviraSnackbar::enqueue(Notice notice)
{
    // Emitted before the move below, which may leave the notice's text empty.
    Q_EMIT requested(notice.kind, notice.text);
    m_pending.push_back(std::move(notice));
    Q_EMIT pendingCountChanged();
    // With nothing on screen the new notice leaves the queue at once, so the pending count goes
    // from 0 to 1 and back to 0.
    if (!m_hasCurrent)
        advance();
}

void ToviraSnackbar::advance()
{
    if (m_pending.empty()) {
        m_hasCurrent = false;
        m_current = {};
    } else {
        m_current = std::move(m_pending.front());
        m_pending.pop_front();
        m_hasCurrent = true;
        ++m_serial;
        Q_EMIT pendingCountChanged();
    }
    Q_EMIT currentChanged();
}

void ToviraSnackbar::finishCurrent()
{
    if (m_hasCurrent)
        advance();
}

void ToviraSnackbar::dismissCurrent()
{
    if (m_hasCurrent)
        advance();
}

void ToviraSnackbar::clear()
{
    // The serial and the last ticket keep counting, so a ticket from before the clear does not
    // match a later notice.
    m_pending.clear();
    m_hasCurrent = false;
    m_current = {};
    Q_EMIT pendingCountChanged();
    Q_EMIT currentChanged();
}

QString ToviraSnackbar::icon() const
{
    return m_hasCurrent ? iconFor(m_current.kind) : QString();
}

QColor ToviraSnackbar::background() const
{
    // With no current notice, m_current is a default Notice of kind Info, so this gives the Info
    // colour.
    return backgroundFor(m_current.kind);
}

int ToviraSnackbar::radius() const
{
    return radiusFor(m_current.kind);
}

QString ToviraSnackbar::iconFor(Kind kind)
{
    switch (kind) {
    case Error:
        return QString(QChar(0xE80E));
    case Success:
        return QString(QChar(0xEB28));
    case Info:
        return QString(QChar(0xE9B5));
    }
    return {};
}

QColor ToviraSnackbar::backgroundFor(Kind kind)
{
    switch (kind) {
    case Error:
        return QColor::fromRgba(0xFFAB2D24u);
    case Success:
        return QColor::fromRgba(0xFF4CAF50u);
    case Info:
        return QColor::fromRgba(0xFF2196F3u);
    }
    return {};
}

int ToviraSnackbar::radiusFor(Kind kind)
{
    return kind == Error ? 5 : 0;
}

} // namespace tovira::api
