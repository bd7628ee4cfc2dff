#pragma once

#include "Email.h"
#include "SelectedEmailMenu.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantMap>

#include <array>

namespace tovira::email {

class EmailListModel;

// How many unread messages each folder holds (and how many of them are pinned), kept current as the
// mailbox list changes: mail arrives, is read, moves or goes. It follows the list row by row, keeping
// what it last counted for each record, so a change costs the rows that changed, not the mailbox.
class UnreadCounts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The unread counts belong to the mail service")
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

Q_SIGNALS:
    void countsChanged();

private:
    enum Bit : quint8 { InboxBit, SentBit, TrashBit, DraftBit, SpamBit, PinnedBit, BitCount };
    static quint8 maskOf(const Email &email);
    void add(quint8 mask, int sign);
    void countRows(int first, int last);
    void recount();
    using Counts = std::array<int, BitCount>;
    void publish(const Counts &before);

    QPointer<EmailListModel> m_source;
    // What was counted for each listed unread record (records that are not unread are not kept).
    QHash<const Email *, quint8> m_counted;
    Counts m_counts{};
};

} // namespace tovira::email
