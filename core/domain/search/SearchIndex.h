#pragma once

#include "SearchQuery.h"
#include "domain/system/Service.h"

#include "domain/email/Email.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

namespace tovira::store {
class BoxStore;
class EmailBox;
} // namespace tovira::store

namespace tovira::search {

class IndexDatabase;
class IndexReader;
class SearchIndexWorker;
struct IndexChange;
struct IndexedRow;
using IndexedRows = std::vector<IndexedRow>;

// Tells whoever shows the search whether an index is there and ready: the index of a run comes and
// goes with the services, and a view may be made before it.
class SearchIndexStatus : public QObject
{
    Q_OBJECT
public:
    static SearchIndexStatus &instance();
Q_SIGNALS:
    void changed();
};

// The full-text index beside the box: `<box>.search-index.sqlite` in the box's folder. It is a
// cache of the box, never the truth. Built on its own thread when the box opens, unless the file
// there is whole, of this version and built from the box as it is now; kept in step with every write
// of the box (stored, retagged, trashed, deleted), the changes of a short pause written together off
// the UI thread. Any error of the index makes search read the messages in memory again and builds the
// index anew; the mailbox never depends on it.
//
// Searching never waits for it: until it is `Ready`, lookups give nothing and search reads the bodies
// in memory. A message changed since the index last answered is read in memory too.
//
// The file answers a search with row numbers; the index keeps, for the records of the box, which
// row each is stored under (learnt when the file is opened, built or written), so that a lookup
// answers for a record with one hash probe and one bit, without ids or strings.
class SearchIndex : public system::Service
{
    Q_OBJECT
public:
    enum class State {
        Waiting,  // the box is not open yet
        Building, // checking the file, or building it from the box
        Ready,
        Off, // the index cannot be used in this run (its file cannot be made); search reads memory
    };
    Q_ENUM(State)

    // Watches the box `boxName` of the store, from its opening on (at once if it is open already).
    SearchIndex(const std::shared_ptr<store::BoxStore> &store, QString boxName);
    ~SearchIndex() override;

    static QString fileName(const QString &boxName) { return boxName + QStringLiteral(".search-index.sqlite"); }
    // The index of this run, or null.
    static SearchIndex *current();

    State state() const { return m_state; }
    bool isReady() const { return m_state == State::Ready; }
    // Ready, and the file holds every change of the box seen so far.
    bool isCurrent() const { return isReady() && m_committed == m_sequence && !m_markerPending; }
    QString path() const { return m_path; }

    // What the index answers for the query's words searched everywhere (a single word in every
    // field it searches, a phrase in the bodies) and for its to: terms; null while it is not ready.
    std::shared_ptr<const BodyLookup> lookup(const SearchQuery &query);

    // Sends the changes collected so far to the worker now, instead of after the pause.
    void flush();
    // Writes what is left, stops the worker and closes the files. Also run by onClose and the
    // destructor; harmless twice.
    void shutdown();
    void onClose() override { shutdown(); }

    // For tests: how many batches of changes reached the file, and how many rebuilds finished.
    int commits() const { return m_commits; }
    int rebuilds() const { return m_rebuildsDone; }
    // For tests: the snapshot a build starts from is taken `entries` records a slice at most (and
    // never longer than a few milliseconds a slice); while `held`, a slice is taken only by
    // sliceSnapshotNow.
    void setSnapshotSlices(int entries, bool held);
    void sliceSnapshotNow() { sliceSnapshot(); }
    // How many records the snapshot under way has taken, or -1 while none is under way.
    qsizetype snapshotTaken() const;

Q_SIGNALS:
    void stateChanged();
    void committed();

private:
    class Relay;
    struct Shared;
    class Bodies;
    struct Answer;
    struct KeptAnswer;
    struct RowMap;
    struct Snapshot;
    using Records = std::vector<std::shared_ptr<const email::Email>>;

    void boxOpened(store::EmailBox &box);
    void recordChanges(store::EmailBox &box, std::vector<IndexChange> changes, const std::vector<email::EmailPtr> &records);
    void markerMoved(store::EmailBox &box);
    void opened(quint64 epoch, quint64 sequence, const QString &reason, const QString &error, RowMap &map);
    void startRebuild();
    // Takes the next slice of the snapshot of the box, and hands the whole to the worker once the
    // last slice is taken.
    void sliceSnapshot();
    void finishSnapshot(store::EmailBox &box);
    void rebuilt(quint64 epoch, quint64 sequence, RowMap &map);
    void applied(quint64 epoch, quint64 sequence, const IndexedRows &rows);
    // Takes over which row holds which record of the box, as the worker found it for every row of
    // the file from a snapshot of the box taken when the change `sequence` was the last one seen,
    // and brings the records changed since in line.
    void takeRows(RowMap &map, quint64 sequence);
    // Learns the rows of these records.
    void mapRows(const IndexedRows &rows);
    // Forgets which record a row holds.
    void unmapRow(qint64 row);
    void failed(quint64 epoch, const QString &message);
    bool openReader();
    void setState(State state);

    QString m_boxName;
    QString m_path;
    std::weak_ptr<store::EmailBox> m_box;
    std::shared_ptr<Relay> m_relay;
    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<IndexDatabase> m_database; // used on the worker only
    std::unique_ptr<IndexReader> m_reader;     // used on the UI thread only
    std::unique_ptr<SearchIndexWorker> m_worker;

    State m_state = State::Waiting;
    std::vector<IndexChange> m_batch;
    // The record each row of the file holds, by row (kept alive, so that the pointers the lookups
    // compare stay theirs), and each id's row (keyed by the record's own id text, shared, not copied).
    Records m_records;
    QHash<QString, qint64> m_rowOf;
    // The answers of the last lookup: a query typed on asks the file only about its new words.
    std::vector<KeptAnswer> m_lastAnswers;
    QString m_batchMarker;
    bool m_markerPending = false;
    QTimer m_pause;
    std::unique_ptr<Snapshot> m_snapshot;
    QTimer m_snapshotSlices;
    int m_sliceEntries;
    bool m_slicesHeld = false;
    quint64 m_sequence = 0;  // of the last change seen
    quint64 m_committed = 0; // of the last change the file holds
    int m_failures = 0;
    int m_commits = 0;
    int m_rebuildsDone = 0;
    bool m_shutDown = false;
};

} // namespace tovira::search
