#pragma once

#include "Email.h"
#include "SelectedEmailMenu.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantMap>

#include <array>
#include <limits>

namespace tovira::email {

class EmailListModel;

// How many unread messages each folder holds (and how many of them are pinned), kept current as the
// mailbox list changes: mail arrives, is read, moves or goes. It follows the list row by row, keeping
// what it last counted for each record, so a change costs the rows that changed, not the mailbox.
class UnreadCounts : public QObject
{
    Q_OBJECT
    // {"INBOX": 3, "SENT": 0, "TRASH": 0, "DRAFT": 0, "SPAM": 1, "PINNED": 1}
    Q_PROPERTY(QVariantMap byTag READ byTag NOTIFY countsChanged)
    Q_PROPERTY(int inbox READ inbox NOTIFY countsChanged)
    // The window title and tray tooltip: "Tovira", or "Tovira (3)" with three unread in the inbox.
    Q_PROPERTY(QString title READ title NOTIFY countsChanged)

public:
    explicit UnreadCounts(EmailListModel *source, QObject *parent = nullptr);

    int inbox() const { return m_counts[InboxBit]; }
    // The unread messages of a folder.
    Q_INVOKABLE int inFolder(int menu) const;
    int pinned() const { return m_counts[PinnedBit]; }
    QVariantMap byTag() const;
    QString title() const { return titleFor(inbox()); }

    // The text that a window title or a tray tooltip shows: "Tovira", or "Tovira (3)".
    static QString titleFor(int inboxUnread);

    // A new list of more rows than this is counted a slice a turn of the event loop, each slice a
    // few milliseconds at most, and the counts are told once it is all counted (the mailbox's first
    // list at start-up: it would hold the UI thread for tens of milliseconds at 300,000 messages).
    static constexpr int SlicedAboveRows = 20000;
    // For tests: the size above which a new list is sliced, and the rows of a slice.
    void setSlices(int aboveRows, int rowsPerSlice);
    bool isRecounting() const { return m_recountAt >= 0; }

Q_SIGNALS:
    void countsChanged();

private:
    enum Bit : quint8 { InboxBit, SentBit, TrashBit, DraftBit, SpamBit, PinnedBit, BitCount };
    static quint8 maskOf(const Email &email);
    void add(quint8 mask, int sign);
    void countRows(int first, int last);
    void countOne(const Email *email);
    void recount();
    void countSlice();
    void forget(const Email *email);
    using Counts = std::array<int, BitCount>;
    // Drops every count and any recount under way; the counts observers were last told.
    Counts startAfresh();
    void publish(const Counts &before);

    QPointer<EmailListModel> m_source;
    // What was counted for each listed unread record (records that are not unread are not kept).
    QHash<const Email *, quint8> m_counted;
    Counts m_counts{};
    // A sliced recount: the list it counts, the next row, the records that left the list meanwhile
    // (never counted from it), and the counts last told.
    QList<EmailPtr> m_recounting;
    qsizetype m_recountAt = -1;
    QSet<const Email *> m_gone;
    Counts m_told{};
    QTimer m_slices;
    int m_slicedAbove = SlicedAboveRows;
    int m_rowsPerSlice = std::numeric_limits<int>::max();
};

} // namespace tovira::email
