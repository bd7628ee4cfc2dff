#pragma once

#include "EmailGroups.h"
#include "domain/email/EmailListModel.h"
#include "domain/search/SearchQuery.h"
#include "domain/system/BackgroundSlices.h"

#include <QAbstractListModel>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QQmlEngine>

#include <array>
#include <optional>
#include <vector>

namespace tovira::pages {

// The message list of one folder: the mailbox's messages that carry the folder's tag, one row each,
// in day groups (the `group` role is the section) ordered newest first; messages of the same instant
// keep the order in which they entered the mailbox.
//
// It follows the mailbox row by row: a message that arrives is inserted where it belongs, one that
// goes is removed, and one whose tags changed (a pin, a trash, a read mark) is refreshed in place or
// moved to its new place. The view therefore keeps its delegates and its scroll position. The model
// is reset only for a new data set: another folder, a new mailbox, a new day, or a change so wide
// that moving rows one by one would cost more than building them again.
class GroupedEmailModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovira::email::EmailListModel *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int folder READ folder WRITE setFolder NOTIFY folderChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // A search that narrows the list (see SearchQuery); empty for the whole folder. A query that
    // names folders (in:...) lists those in place of the model's folder.
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)

public:
    // The roles of the mailbox, with the day group (GroupRole, the section) answered here.
    using Role = email::EmailRoles::Role;
    using enum email::EmailRoles::Role;

    explicit GroupedEmailModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    email::EmailListModel *source() const { return m_source; }
    void setSource(email::EmailListModel *source);
    int folder() const { return m_folder; }
    void setFolder(int folder);
    QString query() const { return m_queryText; }
    void setQuery(const QString &query);
    int count() const { return static_cast<int>(m_rows.size()); }

    // Fixes "now" for tests; an invalid value means the clock.
    void setNow(const QDateTime &now);
    // Fixes "now" for every list that has none of its own, for tests of whole views, whose lists the
    // views make (where the day headings fall among their mail would otherwise hang on the time of
    // day they run); an invalid value means the clock.
    static void setNowOfEveryList(const QDateTime &now);
    // A new mailbox of at least this many records is grouped on a worker thread (tests lower it).
    void setBackgroundGroupingFrom(int records) { m_backgroundFrom = records; }
    // Whether a new mailbox is being grouped (its records read, then grouped on a worker); the rows
    // come when it is done.
    bool isGrouping() const { return m_grouping != 0 || awaitingFacts(); }
    // Builds every row again (a reset).
    Q_INVOKABLE void rebuild();

    email::EmailPtr emailAt(int row) const;
    QString groupAt(int row) const;
    // The row of the first listed message with this id, or -1.
    Q_INVOKABLE int rowOfId(const QString &id) const;
    Q_INVOKABLE QString idAt(int row) const;

Q_SIGNALS:
    void sourceChanged();
    void folderChanged();
    void countChanged();
    void queryChanged();

private:
    using Facts = email::EmailListModel::Facts;

    // Where a listed message stands: group, then newest first, then arrival order. Unique per record.
    struct Key
    {
        int groupPosition = 0;
        qint64 instant = 0;
        quint32 sequence = 0;

        friend bool operator==(const Key &, const Key &) = default;
        bool operator<(const Key &other) const
        {
            if (groupPosition != other.groupPosition)
                return groupPosition < other.groupPosition;
            if (instant != other.instant)
                return instant > other.instant;
            return sequence < other.sequence;
        }
    };
    // The key of a record that is not listed.
    static constexpr Key Unlisted{-1, 0, 0};
    // A listed record: its key, and its row in the mailbox.
    struct Row
    {
        Key key;
        int source = 0;
    };

    struct Grouping;
    // What a record's place depends on besides its facts, copied so that a worker can place records.
    struct Placing
    {
        quint16 folderBit = 0;
        EmailGroups::DayBoundaries boundaries{QDateTime()};
        std::array<int, EmailGroups::DayBoundaries::SlotCount> slotPosition{};
        int pinnedPosition = 0;

        Key keyOf(const Facts &facts) const;
        // The folder's rows, sorted, and the key of every record (no search).
        Grouping group(const std::vector<Facts> &facts) const;
    };
    // The rows and the key of each record of the mailbox, built on a worker for a new mailbox.
    struct Grouping
    {
        std::vector<Row> rows;
        std::vector<Key> placed;
    };

    QDateTime now() const;
    // The mailbox is still reading its records' facts, a slice a turn.
    bool awaitingFacts() const { return m_source && !m_source->factsReady(); }
    // Recomputes the day groups when the day changed; true when it did.
    bool refreshDay();
    const email::Email &emailOf(int source) const { return *m_source->emails().at(source); }
    // Whether the mailbox's record at `source` belongs in the folder, and where.
    bool wanted(int source, Key &key) const;
    bool isListed(int source) const { return !(m_placed[static_cast<std::size_t>(source)] == Unlisted); }
    int lowerBound(const Key &key) const;
    // The row of the listed record at `source`, or -1.
    int rowOfListed(int source) const;

    // Brings one record's row in line with the record: insert, remove, move or refresh.
    void place(int source);
    void unlist(int source);
    // Lists the new records of the mailbox's rows first..last.
    void insertSorted(int first, int last);

    void onSourceInserted(const QModelIndex &parent, int first, int last);
    void onSourceAboutToBeRemoved(const QModelIndex &parent, int first, int last);
    void onSourceRemoved(const QModelIndex &parent, int first, int last);
    void onSourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    // Brings the rows of the mailbox's rows first..last in line with their records (and the search):
    // the few whose place changed move, the rest are refreshed in place when `refresh` is set.
    void replaceChanged(int first, int last, bool refresh);
    // Brings the rows in line with a new search. One that only narrows the last one filters the rows
    // listed now; any other reads the whole mailbox. Either way a change of more than a few rows is
    // one reset, the rows built in one pass from the order they already have.
    void applyQuery(bool narrowing);
    // Makes `next` (sorted) the rows: removed from the bottom up when they are few, else one reset.
    void takeFiltered(std::vector<Row> &&next);
    // Builds every row again from the mailbox, as a reset.
    void resetRows();
    // No mailbox any more: no rows.
    void dropRows();
    // A new mailbox (the source replaced its rows, or another source): its rows are built anew, on a
    // worker when it is large.
    void groupNewMailbox();
    // A new mailbox, large: the UI thread copies the mailbox's facts, a worker groups and sorts them,
    // and the rows are swapped in (see takeGrouping). Until then the list is empty.
    void groupInBackground();
    // Swaps in a worker's rows, unless they are outdated: a reset since (another folder, search or
    // day) drops them, and a change of the mailbox while they were built groups it again.
    void takeGrouping(quint64 grouping, Grouping &&result);

    QPointer<email::EmailListModel> m_source;
    int m_folder = 0;
    QString m_queryText;
    search::PreparedQuery m_query;
    std::shared_ptr<const search::BodyLookup> m_bodies; // how stored texts are answered for m_query (MailSearch::listLookup)
    QDateTime m_now;
    QDate m_day;
    QStringList m_order;
    QHash<QString, int> m_positionOf;
    // The folder's tag, the day boundaries, and the place in m_order of each day slot and of the
    // pinned group.
    Placing m_placing;
    std::vector<Row> m_rows;
    // The key under which each record of the mailbox is listed (Unlisted when it is not), by its row
    // in the mailbox.
    std::vector<Key> m_placed;
    int m_backgroundFrom = 20000;
    quint64 m_grouping = 0;      // the worker's grouping awaited, or 0
    // Held while the worker groups: the rows are awaited.
    std::optional<system::BackgroundSlices::Hold> m_groupingHold;
    quint64 m_groupings = 0;     // how many were started, to tell them apart
    bool m_groupingStale = false; // the mailbox changed while the worker grouped it
};

} // namespace tovira::pages
