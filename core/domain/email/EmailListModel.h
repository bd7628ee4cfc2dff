#pragma once

#include "Email.h"
#include "EmailRoles.h"
#include "domain/system/BackgroundSlices.h"

#include <QAbstractListModel>
#include <QFuture>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace tovira::email {

// The mailbox as an observable list: the shared Email records in the order they were added. A change
// inside a record (its tags) does not announce itself; whoever changes one calls `notifyChanged` with
// that record, so that only its row is refreshed. Rows are inserted, removed and refreshed one by
// one; the model is reset only when a whole new list replaces the old one. Records are found by id
// and by identity in constant time.
//
// Beside the records, in the same order, the model keeps what the folder lists read of each one (its
// Facts): the lists group and sort a whole folder from this array in one pass over contiguous memory,
// without reaching into each record. The facts of a row are read again whenever its record is
// announced as changed, so a change that is not announced is not seen there either. A large new list
// has its facts read a slice per turn of the event loop, so that the window never waits for the whole
// mailbox: until `factsReady`, the lists wait for them.
class EmailListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // The roles every list of messages shares.
    using Role = EmailRoles::Role;
    using enum EmailRoles::Role;

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(m_list.emails.size()); }
    const QList<EmailPtr> &emails() const { return m_list.emails; }
    EmailPtr at(int row) const { return m_list.emails.value(row); }
    // The first record with this id, or null.
    EmailPtr findById(const QString &id) const { return lookups().firstById.value(id); }
    bool containsId(const QString &id) const { return lookups().firstById.contains(id); }
    // The row of this very record, or -1.
    int rowOf(const Email *email) const { return lookups().rowOf.value(email, -1); }

    // The folder and state tags a record's facts carry, one bit each.
    enum TagBit : quint16 {
        InboxBit = 1 << 0,
        SentBit = 1 << 1,
        DraftBit = 1 << 2,
        SpamBit = 1 << 3,
        TrashBit = 1 << 4,
        PinnedBit = 1 << 5,
        UnreadBit = 1 << 6,
    };
    // The bit of a tag, or 0 for a tag without one.
    static quint16 tagBit(QStringView tag);
    // What the lists read of one record: its received instant, the weekday of its date as written
    // (1 Monday to 7 Sunday; 0 when the text is no date), its tags as bits, and the place in which it
    // entered the list (unique among the rows, rising with each arrival).
    struct Facts
    {
        qint64 instant = 0;
        quint32 sequence = 0;
        quint16 tags = 0;
        quint8 weekday = 0;

        bool hasDate() const { return weekday != 0; }
        static Facts of(const Email &email, quint32 sequence);
    };
    // One per row, in the rows' order; complete only once factsReady().
    const std::vector<Facts> &facts() const { return m_facts; }
    bool factsReady() const { return m_factsRead == m_facts.size(); }
    // A new list of more records than this has its facts read on the turns of the event loop after
    // it came, this many at a time, for up to FactsTurnMs a turn.
    static constexpr std::size_t FactsSlice = 16384;
    static constexpr qint64 FactsTurnMs = 4;
    // For tests: at most this many facts are read a turn.
    void setFactsPerTurn(std::size_t rows) { m_factsPerTurn = std::max<std::size_t>(1, rows); }

    // A whole new list with its lookups. `of` reads nothing of a record but its id, so it may run on a
    // worker thread while the UI thread goes on; `replaceWith` then swaps it in without a pass.
    struct Contents
    {
        QList<EmailPtr> emails;
        QHash<QString, EmailPtr> firstById;
        QHash<const Email *, int> rowOf;

        static Contents of(QList<EmailPtr> emails);
        // Records the rows from `from` on in both lookups; the first record of an id keeps the id.
        void indexFrom(qsizetype from);
        void indexRowsFrom(qsizetype from);
        void indexIdsFrom(qsizetype from);
    };
    void replaceAll(QList<EmailPtr> emails) { replaceWith(Contents::of(std::move(emails))); }
    void replaceWith(Contents contents);
    // The same, with the list swapped in at once and its lookups built on workers meanwhile (a whole
    // mailbox at start-up: the rows need none of them). The first lookup by id or record, or change
    // of the rows, waits for them.
    void replaceAllIndexingMeanwhile(QList<EmailPtr> emails);
    // Counts every change of the list's rows (not of the records in them): a list taken at one
    // revision is still the model's list while the revision is the same.
    quint64 revision() const { return m_revision; }
    void append(const QList<EmailPtr> &emails);
    // Removes every record with this id; returns how many went.
    int removeById(const QString &id);
    // These records changed in place: their rows are refreshed and `changed` is emitted. Records that
    // are not in the list are ignored.
    void notifyChanged(const QList<EmailPtr> &emails);
    // Records changed in place and nobody knows which: every row is refreshed.
    void notifyChanged();

Q_SIGNALS:
    void countChanged();
    // Any change of the list or of a record in it.
    void changed();
    // The facts of a new list, read over several turns, are all there.
    void factsCompleted();

private:
    // Gives the rows from `from` on their sequences, each arrival taking the next one, their facts not
    // read yet.
    void giveSequencesFrom(qsizetype from);
    // The same for rows that arrived: their facts are read now when all before them are read, else
    // when the reading gets there.
    void arrivedFrom(qsizetype from);
    // Reads the facts of up to `rows` rows that are not read yet.
    void readFacts(std::size_t rows);
    // One slice per turn of the event loop until every row is read.
    void readFactsLater();

    // The list with its lookups, taken over from the workers first when they are being built.
    const Contents &lookups() const;

    // Mutable: the lookups of a list swapped in while they were built are taken over on first use,
    // by the readers too.
    mutable Contents m_list;
    mutable QFuture<Contents> m_lookupsBuilt; // valid while the workers build m_list's lookups
    mutable bool m_lookupsAwaited = false;    // the workers are yet to start on them
    std::vector<Facts> m_facts;
    std::size_t m_factsRead = 0; // the rows before this one have their facts read
    bool m_readingLater = false;
    // Held while a new list's facts are read a slice a turn: the rows wait for them.
    std::optional<system::BackgroundSlices::Hold> m_factsHold;
    std::size_t m_factsPerTurn = std::numeric_limits<std::size_t>::max();
    quint32 m_nextSequence = 0;
    quint64 m_revision = 0;
};

} // namespace tovira::email
