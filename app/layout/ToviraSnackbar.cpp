/*
 * Queues user notices and puts them on screen one at a time. Requests from the static calls and
 * from the notice sink all go through `enqueue`, and `advance` is the one step that moves a notice
 * from the queue to the screen. Finishing, dismissing or taking the action makes room for the next
 * notice, and a non-zero ticket ties the resulting signal to its request.
 */
#include "ToviraSnackbar.h"

#include <algorithm>

namespace tovira::api {

namespace {
// Core code reports through the notice sink; this queue is that sink from the moment the library is
// loaded, made on the first notice as before.
system::NoticeSink *noticeQueue()
{
    return &ToviraSnackbar::instance();
}

void installNoticeQueue()
{
    system::NoticeSink::install(&noticeQueue);
}
} // namespace

Q_CONSTRUCTOR_FUNCTION(installNoticeQueue)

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

int ToviraSnackbar::showSuccessWithAction(const QString &message, const QString &actionLabel)
{
    ToviraSnackbar &bar = instance();
    // Incremented before use, so the first ticket is 1 and 0 keeps meaning "no ticket".
    const int ticket = ++bar.m_lastTicket;
    bar.enqueue({Success, message, actionLabel, ticket});
    return ticket;
}

void ToviraSnackbar::enqueue(Notice notice)
{
    // Emitted before the move below, which empties `notice`.
    Q_EMIT requested(notice.kind, notice.text);
    m_pending.push_back(std::move(notice));
    Q_EMIT pendingCountChanged();
    if (!m_hasCurrent)
        advance();
}

// With A showing and B waiting, B becomes current, the count drops to 0 and the serial rises by
// one. An empty queue leaves the serial alone.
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

void ToviraSnackbar::endCurrent()
{
    if (!m_hasCurrent)
        return;
    // Copied first because `advance` overwrites `m_current`; listeners of `ended` therefore
    // already find the next notice showing.
    const int ticket = m_current.ticket;
    advance();
    if (ticket != 0)
        Q_EMIT ended(ticket);
}

void ToviraSnackbar::finishCurrent()
{
    endCurrent();
}

void ToviraSnackbar::dismissCurrent()
{
    endCurrent();
}

void ToviraSnackbar::triggerAction()
{
    if (!m_hasCurrent)
        return;
    const int ticket = m_current.ticket;
    advance();
    // Sent in place of `ended`, so a ticket hears one or the other.
    if (ticket != 0)
        Q_EMIT actionTriggered(ticket);
}

void ToviraSnackbar::withdraw(int ticket)
{
    // Plain notices all carry 0, so searching for it would remove an unrelated one.
    if (ticket == 0)
        return;
    if (m_hasCurrent && m_current.ticket == ticket) {
        advance();
        return;
    }
    const auto it = std::find_if(m_pending.begin(), m_pending.end(), [ticket](const Notice &n) { return n.ticket == ticket; });
    if (it != m_pending.end()) {
        m_pending.erase(it);
        Q_EMIT pendingCountChanged();
    }
}

void ToviraSnackbar::clear()
{
    // The ticket and serial counters keep running, so later notices don't reuse old numbers.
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
    // With nothing showing, `m_current` is a default notice, which gives the Info colour.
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
