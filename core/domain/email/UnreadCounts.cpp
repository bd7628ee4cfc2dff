/*
 * Keeps running totals of unread messages per folder tag, plus pinned ones, in step with the list
 * model. For each counted record it remembers the mask it was counted under, so a change or
 * removal can take back exactly what was added. Row signals adjust the totals at once; a model
 * reset starts a recount, which a long list spreads over timer slices. Observers hear of a change
 * through publish, which stays silent until such a recount is complete.
 */
#include "UnreadCounts.h"

#include "EmailListModel.h"
#include "MailTags.h"
#include "domain/system/BackgroundSlices.h"

#include <QElapsedTimer>


namespace tovira::email {

UnreadCounts::UnreadCounts(EmailListModel *source, QObject *parent) : QObject(parent), m_source(source)
{
    connect(source, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        const Counts before = m_counts;
        countRows(first, last);
        publish(before);
    });
    // Handled before the removal, while the rows can still be read from the model.
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex &, int first, int last) {
        const Counts old = m_counts;
        for (int row = first; row <= last; ++row) {
            const EmailPtr email = m_source->at(row);
            if (!email)
                continue;
            forget(email.get());
            if (isRecounting())
                m_gone.insert(email.get());
        }
        publish(old);
    });
    // The old masks must go first, since countOne skips a record that is already counted. When an
    // inbox message loses UNREAD, forget takes 1 off the inbox and the new mask of 0 adds nothing.
    connect(source, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
        const Counts old = m_counts;
        for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
            if (const EmailPtr email = m_source->at(row))
                forget(email.get());
        }
        countRows(topLeft.row(), bottomRight.row());
        publish(old);
    });
    connect(source, &QAbstractItemModel::modelReset, this, &UnreadCounts::recount);
    m_slices.setSingleShot(true);
    // A zero interval fires when control returns to the event loop, so other events get their turn
    // between slices.
    m_slices.setInterval(0);
    connect(&m_slices, &QTimer::timeout, this, &UnreadCounts::countSlice);
    connect(source, &QObject::destroyed, this, [this] { publish(startAfresh()); });
    recount();
}

quint8 UnreadCounts::maskOf(const Email &email)
{
    // One pass over the tags, for the whole mailbox is counted this way when the list is new.
    bool unread = false;
    quint8 mask = 0;
    for (const QString &value : email.tags) {
        if (value == tag::Unread)
            unread = true;
        else if (value == tag::Inbox)
            mask |= 1u << InboxBit;
        else if (value == tag::Sent)
            mask |= 1u << SentBit;
        else if (value == tag::Trash)
            mask |= 1u << TrashBit;
        else if (value == tag::Draft)
            mask |= 1u << DraftBit;
        else if (value == tag::Spam)
            mask |= 1u << SpamBit;
        else if (value == tag::Pinned)
            mask |= 1u << PinnedBit;
    }
    // Tags INBOX, PINNED and UNREAD give two bits, so the message counts in both totals; without
    // UNREAD the result is 0.
    return unread ? mask : 0;
}

void UnreadCounts::add(quint8 mask, int sign)
{
    for (int bit = 0; bit < BitCount; ++bit) {
        if (mask & (1u << bit))
            m_counts[bit] += sign;
    }
}

void UnreadCounts::countRows(int first, int last)
{
    const QList<EmailPtr> &emails = m_source->emails();
    for (int row = first; row <= last; ++row)
        countOne(emails.at(row).get());
}

void UnreadCounts::countOne(const Email *email)
{
    if (!email)
        return;
    const quint8 mask = maskOf(*email);
    // Records with a zero mask are never stored, which is what lets 0 mark a fresh slot below.
    if (mask == 0)
        return;
    // A record listed twice is counted once (one probe: a fresh slot holds 0).
    quint8 &counted = m_counted[email];
    if (counted != 0)
        return;
    counted = mask;
    add(mask, +1);
}

void UnreadCounts::forget(const Email *email)
{
    // The stored mask is used because the record's tags may have changed since it was counted. A
    // record that was not counted is left alone.
    if (const auto it = m_counted.constFind(email); it != m_counted.cend()) {
        add(*it, -1);
        m_counted.erase(it);
    }
}

UnreadCounts::Counts UnreadCounts::startAfresh()
{
    // While a recount runs, observers still hold the counts told before it began.
    const Counts told = isRecounting() ? m_told : m_counts;
    m_slices.stop();
    m_recountAt = -1;
    m_recounting.clear();
    m_gone.clear();
    m_counted.clear();
    m_counts.fill(0);
    return told;
}

void UnreadCounts::recount()
{
    const Counts old = startAfresh();
    const int rows = m_source ? m_source->count() : 0;
    if (rows <= m_slicedAbove) {
        if (rows > 0)
            countRows(0, rows - 1);
        publish(old);
        return;
    }
    // The list as it is now, counted a slice at a time. Meanwhile the rows that come, change or go
    // are counted (or uncounted) at once as ever; a record counted so is not counted again from
    // this list, and one that left the list is not counted from it at all.
    m_told = old;
    // A copy, so that m_recountAt keeps its meaning while rows of the model come and go.
    m_recounting = m_source->emails();
    m_recountAt = 0;
    countSlice();
}

void UnreadCounts::countSlice()
{
    if (!isRecounting())
        return;
    if (system::BackgroundSlices::held()) {
        system::BackgroundSlices::whenFree(this, [this] {
            // The recount may have ended during the wait, so this is asked again before the timer
            // starts.
            if (isRecounting())
                m_slices.start();
        });
        return;
    }
    QElapsedTimer clock;
    clock.start();
    const qsizetype end = m_recountAt + std::min<qsizetype>(m_rowsPerSlice, m_recounting.size() - m_recountAt);
    for (; m_recountAt < end; ++m_recountAt) {
        // The clock is read only at multiples of 1024 rows, and the slice ends there once 4 ms
        // have passed. The next slice resumes at that same row with a new clock.
        if ((m_recountAt & 1023) == 0 && clock.elapsed() >= 4)
            break;
        const Email *email = m_recounting.at(m_recountAt).get();
        if (!m_gone.contains(email))
            countOne(email);
    }
    if (m_recountAt < m_recounting.size()) {
        m_slices.start();
        return;
    }
    // The recount must be marked as over before publish, which otherwise tells nothing.
    m_recountAt = -1;
    m_recounting.clear();
    m_gone.clear();
    const Counts told = m_told;
    publish(told);
}

void UnreadCounts::setSlices(int aboveRows, int rowsPerSlice)
{
    m_slicedAbove = aboveRows;
    // At least one row per slice, or a recount would rearm its timer without ever advancing.
    m_rowsPerSlice = std::max(1, rowsPerSlice);
}

void UnreadCounts::publish(const Counts &before)
{
    // While a new list is counted, its counts are told once it is all counted.
    if (!isRecounting() && before != m_counts)
        Q_EMIT countsChanged();
}

int UnreadCounts::inFolder(int menu) const
{
    switch (static_cast<SelectedEmailMenu>(menu)) {
    case SelectedEmailMenu::Inbox:
        return m_counts[InboxBit];
    case SelectedEmailMenu::Sent:
        return m_counts[SentBit];
    case SelectedEmailMenu::Trash:
        return m_counts[TrashBit];
    case SelectedEmailMenu::Draft:
        return m_counts[DraftBit];
    case SelectedEmailMenu::Spam:
        return m_counts[SpamBit];
    }
    // A number that is no folder has no unread messages. The pinned total is not a folder and is
    // given by byTag.
    return 0;
}

QVariantMap UnreadCounts::byTag() const
{
    return {
        {tag::Inbox, m_counts[InboxBit]}, {tag::Sent, m_counts[SentBit]},   {tag::Trash, m_counts[TrashBit]},
        {tag::Draft, m_counts[DraftBit]}, {tag::Spam, m_counts[SpamBit]},   {tag::Pinned, m_counts[PinnedBit]},
    };
}

QString UnreadCounts::titleFor(int inboxUnread)
{
    return inboxUnread > 0 ? QStringLiteral("Tovira (%1)").arg(inboxUnread) : QStringLiteral("Tovira");
}

} // namespace tovira::email
