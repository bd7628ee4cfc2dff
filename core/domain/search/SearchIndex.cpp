#include "SearchIndex.h"

#include "SearchIndexDatabase.h"
#include "SearchIndexWorker.h"
#include "domain/email/Email.h"
#include "domain/system/BackgroundSlices.h"
#include "store/BoxObserver.h"
#include "store/BoxStore.h"
#include "store/EmailBox.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <QPointer>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>

namespace tovira::search {

namespace {

SearchIndex *g_current = nullptr;

// How long changes gather before they are written together.
constexpr int BatchPauseMs = 50;
// Failures in a row after which the index stays off for the run.
constexpr int MaxFailures = 3;
// Row numbers beyond this are not ours to keep a table of: the file is built again.
constexpr qint64 MaxRow = qint64(1) << 28;
// The UI thread's share of a snapshot of the box, a slice a turn of its event loop: the time after
// which a slice ends, and the records it takes between two looks at the clock.
constexpr qint64 SnapshotSliceMs = 4;
constexpr qsizetype SnapshotStride = 256;

} // namespace

SearchIndexStatus &SearchIndexStatus::instance()
{
    // Never destroyed: an index kept by the service registry goes at the very end of the process,
    // after function-local statics made later than the registry, and still tells of its going.
    static SearchIndexStatus *status = new SearchIndexStatus;
    return *status;
}

// What the index knows, shared with the lookups it handed out: which build of the file is current,
// when each message last changed, and which row of the file each record of the box is stored under
// (with the sequence of its last change, so that a lookup needs one probe).
struct SearchIndex::Shared
{
    struct Row
    {
        qint64 row = 0;
        quint64 changedAt = 0;
    };

    quint64 epoch = 0;
    QHash<QString, quint64> changedAt;
    QHash<const email::Email *, Row> rows;
};

// Which row of the file holds which record of the box, found on the index's thread, where the rows
// are read or written, and handed to the UI thread in one move.
struct SearchIndex::RowMap
{
    Records records; // by row
    QHash<const email::Email *, Shared::Row> rows;
    QHash<QString, qint64> rowOf; // keyed by the record's own id text

    void add(qint64 row, const std::shared_ptr<const email::Email> &record)
    {
        if (!record || row <= 0 || row > MaxRow)
            return; // never handed out by the file we write; such a record is read
        if (std::size_t(row) >= records.size())
            records.resize(std::max(std::size_t(row) + 1, records.size() * 3 / 2));
        records[std::size_t(row)] = record;
        rows.insert(record.get(), Shared::Row{row, 0});
        rowOf.insert(record->id, row);
    }

    // The rows of an intact file, matched by id to the records of the box.
    void learn(const IndexedRows &fileRows, const QList<email::EmailPtr> &box)
    {
        QHash<QString, const email::EmailPtr *> byId;
        byId.reserve(box.size());
        for (const email::EmailPtr &record : box)
            if (record)
                byId.insert(record->id, &record);
        reserve(fileRows.size());
        for (const IndexedRow &entry : fileRows)
            if (const auto it = byId.constFind(entry.id); it != byId.constEnd())
                add(entry.row, **it);
    }

    // The rows a build gave the messages, one for each, in the order `recordAt` names them.
    template<typename RecordAt>
    void learnBuilt(const IndexedRows &built, RecordAt &&recordAt)
    {
        reserve(built.size());
        for (std::size_t i = 0; i < built.size(); ++i)
            add(built[i].row, recordAt(i));
    }

    void reserve(std::size_t count)
    {
        records.reserve(count + 1);
        rows.reserve(qsizetype(count));
        rowOf.reserve(qsizetype(count));
    }
};

// Puts the messages in the order of their frames in the box file (`offsets`, one each), so that the
// build reads the file from start to end instead of jumping about in it in the order of the ids.
static std::vector<std::uint32_t> inFileOrder(const std::vector<qint64> &offsets)
{
    std::vector<std::uint32_t> order(offsets.size());
    std::iota(order.begin(), order.end(), std::uint32_t(0));
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return offsets[a] < offsets[b]; });
    return order;
}

// The box as a build starts from it, taken on the UI thread a slice at a time: each record, its tags
// (shared, not copied: the one field that changes in place) and where its frame lies. The worker
// reads the rest, the recipients and bodies, from the frames in the order they lie in the file.
struct SearchIndex::Snapshot
{
    using Taken = std::vector<std::pair<email::EmailPtr, QStringList>>;

    quint64 epoch = 0;
    quint64 sequence = 0; // the last change seen when the first slice was taken
    std::optional<store::BoxKey> cursor;
    std::shared_ptr<Taken> taken = std::make_shared<Taken>();
    std::shared_ptr<std::vector<qint64>> offsets = std::make_shared<std::vector<qint64>>();

    void take(const email::EmailPtr &email, qint64 offset)
    {
        taken->emplace_back(email, email->tags);
        // A record whose write is pending has no frame yet: its details are in memory.
        offsets->push_back(offset >= 0 ? offset : std::numeric_limits<qint64>::max());
    }
};

// The box's news, passed on while the index is there.
class SearchIndex::Relay : public store::BoxObserver
{
public:
    explicit Relay(SearchIndex *owner) : owner(owner) {}

    void boxOpened(store::EmailBox &box) override
    {
        if (owner && box.name() == owner->m_boxName)
            owner->boxOpened(box);
    }
    void boxWritten(store::EmailBox &box, const std::vector<Change> &changes) override
    {
        if (!owner || box.name() != owner->m_boxName)
            return;
        std::vector<IndexChange> batch;
        std::vector<email::EmailPtr> records;
        batch.reserve(changes.size());
        records.reserve(changes.size());
        for (const Change &change : changes) {
            if (change.email)
                batch.push_back({change.key.toString(), IndexedMail::of(*change.email)});
            else
                batch.push_back({change.key.toString(), std::nullopt});
            records.push_back(change.email);
        }
        owner->recordChanges(box, std::move(batch), records);
    }
    void boxCompacted(store::EmailBox &box) override
    {
        if (owner && box.name() == owner->m_boxName)
            owner->markerMoved(box);
    }

    SearchIndex *owner;
};

// The file's answer for one term: the rows whose texts hold it, one bit a row.
struct SearchIndex::Answer
{
    std::vector<quint64> bits;
    bool wholeTerm = false;

    bool has(qint64 row) const
    {
        const auto word = std::size_t(row) / 64;
        return word < bits.size() && (bits[word] >> (std::size_t(row) % 64) & 1) != 0;
    }
};

// An answer kept for the next lookup, with what it was asked and when.
struct SearchIndex::KeptAnswer
{
    QStringList words;
    IndexScope scope;
    quint64 epoch;
    quint64 committed;
    std::shared_ptr<const Answer> answer;
};

// The answers of one query: for each term the file was asked about, the rows whose texts hold it,
// as the index file stood when the query ran.
class SearchIndex::Bodies : public BodyLookup
{
public:
    std::optional<bool> bodyHas(qsizetype term, const email::Email &email) const override
    {
        if (term < 0 || std::size_t(term) >= answers.size() || !answers[std::size_t(term)])
            return std::nullopt;
        if (shared->epoch != epoch)
            return std::nullopt; // the file was built again since, or the index is gone
        const auto it = shared->rows.constFind(&email);
        if (it == shared->rows.constEnd())
            return std::nullopt; // not in the file as far as is known: read
        if (it->changedAt > committed)
            return std::nullopt; // changed since: the file may not hold it yet
        return answers[std::size_t(term)]->has(it->row);
    }
    bool coversFields(qsizetype term) const override
    {
        return term >= 0 && std::size_t(term) < answers.size() && answers[std::size_t(term)]
               && answers[std::size_t(term)]->wholeTerm;
    }

    std::vector<std::shared_ptr<const Answer>> answers;
    std::shared_ptr<const Shared> shared;
    quint64 epoch = 0;
    quint64 committed = 0;
};

SearchIndex::SearchIndex(const std::shared_ptr<store::BoxStore> &store, QString boxName)
    : m_boxName(boxName.toLower()),
      m_relay(std::make_shared<Relay>(this)),
      m_shared(std::make_shared<Shared>()),
      m_reader(std::make_unique<IndexReader>()),
      m_worker(std::make_unique<SearchIndexWorker>()),
      m_sliceEntries(std::numeric_limits<int>::max())
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(BatchPauseMs);
    connect(&m_pause, &QTimer::timeout, this, &SearchIndex::flush);
    m_snapshotSlices.setSingleShot(true);
    m_snapshotSlices.setInterval(0);
    connect(&m_snapshotSlices, &QTimer::timeout, this, &SearchIndex::sliceSnapshot);
    g_current = this;
    store->addObserver(m_relay);
    if (const std::shared_ptr<store::EmailBox> box = store->openedBox(m_boxName))
        boxOpened(*box);
    Q_EMIT SearchIndexStatus::instance().changed();
}

SearchIndex::~SearchIndex()
{
    shutdown();
    if (g_current == this)
        g_current = nullptr;
    Q_EMIT SearchIndexStatus::instance().changed();
}

SearchIndex *SearchIndex::current()
{
    return g_current;
}

void SearchIndex::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
    Q_EMIT SearchIndexStatus::instance().changed();
}

void SearchIndex::shutdown()
{
    if (m_shutDown)
        return;
    flush();
    m_shutDown = true;
    m_relay->owner = nullptr;
    m_pause.stop();
    m_snapshotSlices.stop();
    m_snapshot.reset();
    m_worker->stop(); // the batches run, a rebuild gives up
    m_reader->close();
    m_database.reset();
    ++m_shared->epoch; // the lookups handed out stop answering
    m_shared->rows.clear();
    m_lastAnswers.clear();
    m_records.clear();
    m_rowOf.clear();
    m_state = State::Off;
}

void SearchIndex::boxOpened(store::EmailBox &box)
{
    if (m_shutDown)
        return;
    m_box = box.weak_from_this();
    m_path = QDir(box.paths().directory).filePath(fileName(m_boxName));
    m_reader->close();
    m_batch.clear();
    m_markerPending = false;
    m_snapshotSlices.stop();
    m_snapshot.reset();
    ++m_shared->epoch;
    m_shared->rows.clear();
    m_records.clear();
    m_rowOf.clear();
    m_database = std::make_shared<IndexDatabase>(m_path);
    setState(State::Building);

    const quint64 epoch = m_shared->epoch;
    const quint64 sequence = m_sequence;
    const QString marker = box.marker().toString();
    // The records as the file, if it is current, holds them: the worker finds the record of each
    // of its rows among them.
    auto records = std::make_shared<const QList<email::EmailPtr>>(box.emails());
    std::shared_ptr<IndexDatabase> database = m_database;
    m_worker->post(
        [this, database, marker, epoch, sequence, records] {
            QString reason;
            QString error;
            auto map = std::make_shared<RowMap>();
            try {
                reason = database->open(marker);
            } catch (const IndexError &failure) {
                error = failure.message();
            }
            if (error.isEmpty() && reason.isEmpty()) {
                try {
                    map->learn(database->rows(), *records);
                } catch (const IndexError &failure) {
                    database->close();
                    reason = QStringLiteral("it is damaged (%1)").arg(failure.message());
                }
            }
            QMetaObject::invokeMethod(
                this, [this, epoch, sequence, reason, error, map] { opened(epoch, sequence, reason, error, *map); },
                Qt::QueuedConnection);
        },
        SearchIndexWorker::AtStop::Drop);
}

void SearchIndex::opened(quint64 epoch, quint64 sequence, const QString &reason, const QString &error, RowMap &map)
{
    if (epoch != m_shared->epoch || m_shutDown)
        return;
    if (!error.isEmpty()) {
        qWarning().noquote() << QStringLiteral("Search index: %1 Searching the messages in memory.").arg(error);
        setState(State::Off);
        return;
    }
    if (!reason.isEmpty()) {
        qInfo().noquote() << QStringLiteral("Building the search index %1: %2.").arg(m_path, reason);
        startRebuild();
        return;
    }
    takeRows(map, sequence);
    if (openReader())
        setState(State::Ready);
}

void SearchIndex::unmapRow(qint64 row)
{
    if (row <= 0 || std::size_t(row) >= m_records.size())
        return;
    std::shared_ptr<const email::Email> &record = m_records[std::size_t(row)];
    if (record)
        m_shared->rows.remove(record.get());
    record.reset();
}

void SearchIndex::takeRows(RowMap &map, quint64 sequence)
{
    m_shared->rows.clear();
    m_records.clear();
    m_rowOf.clear();
    const std::shared_ptr<store::EmailBox> box = m_box.lock();
    if (!box || !box->isOpen())
        return; // nothing is mapped: every record is read until the box opens again
    // Moved, not copied: the UI thread never walks the rows of the file.
    m_shared->rows = std::move(map.rows);
    m_records = std::move(map.records);
    m_rowOf = std::move(map.rowOf);
    // A record changed since the snapshot is read in memory until the file holds the change: the same
    // record stored again is marked with its change, and one put in its place or deleted loses its row.
    for (auto it = m_shared->changedAt.cbegin(); it != m_shared->changedAt.cend(); ++it) {
        if (it.value() <= sequence)
            continue;
        const auto row = m_rowOf.constFind(it.key());
        if (row == m_rowOf.constEnd())
            continue; // not in the file: mapped when its batch is written
        const qint64 at = *row;
        const std::shared_ptr<const email::Email> held = std::size_t(at) < m_records.size() ? m_records[std::size_t(at)] : nullptr;
        const email::EmailPtr current = box->getEmail(it.key());
        const auto known = held ? m_shared->rows.find(held.get()) : m_shared->rows.end();
        if (known != m_shared->rows.end() && held == current) {
            known->changedAt = it.value();
        } else {
            unmapRow(at);
            if (!current)
                m_rowOf.erase(row);
        }
    }
}

void SearchIndex::mapRows(const IndexedRows &rows)
{
    const std::shared_ptr<store::EmailBox> box = m_box.lock();
    if (!box || !box->isOpen())
        return; // nothing is mapped: every record is read until the box opens again
    for (const IndexedRow &entry : rows) {
        if (entry.row <= 0 || entry.row > MaxRow)
            continue; // never handed out by the file we write; such a record is read
        const qint64 before = m_rowOf.value(entry.id, 0);
        if (before != entry.row)
            unmapRow(before);
        unmapRow(entry.row);
        const email::EmailPtr record = box->getEmail(entry.id);
        // The record's own id text is the key where there is one: no second copy of it.
        m_rowOf.insert(record ? record->id : entry.id, entry.row);
        if (!record)
            continue;
        if (std::size_t(entry.row) >= m_records.size())
            m_records.resize(std::max(std::size_t(entry.row) + 1, m_records.size() * 3 / 2));
        // A record is known under one row only.
        if (const auto it = m_shared->rows.constFind(record.get()); it != m_shared->rows.constEnd())
            unmapRow(it->row);
        m_records[std::size_t(entry.row)] = record;
        m_shared->rows.insert(record.get(), Shared::Row{entry.row, m_shared->changedAt.value(entry.id, 0)});
    }
}

bool SearchIndex::openReader()
{
    try {
        m_reader->open(m_path);
        return true;
    } catch (const IndexError &error) {
        failed(m_shared->epoch, error.message());
        return false;
    }
}

void SearchIndex::startRebuild()
{
    m_reader->close();
    ++m_shared->epoch;
    m_snapshotSlices.stop();
    m_snapshot.reset();
    const std::shared_ptr<store::EmailBox> box = m_box.lock();
    if (!box || !box->isOpen()) {
        setState(State::Waiting);
        return;
    }
    setState(State::Building);

    // A snapshot of the box, taken a slice a turn so that a large mailbox never holds the UI thread
    // for long. Every change seen from its first slice on is taken again once the last is taken.
    m_snapshot = std::make_unique<Snapshot>();
    m_snapshot->epoch = m_shared->epoch;
    m_snapshot->sequence = m_sequence;
    m_snapshot->taken->reserve(std::size_t(box->size()));
    m_snapshot->offsets->reserve(std::size_t(box->size()));
    if (!m_slicesHeld)
        sliceSnapshot();
}

void SearchIndex::setSnapshotSlices(int entries, bool held)
{
    m_sliceEntries = std::max(1, entries);
    m_slicesHeld = held;
    if (held)
        m_snapshotSlices.stop();
    else if (m_snapshot)
        m_snapshotSlices.start();
}

qsizetype SearchIndex::snapshotTaken() const
{
    return m_snapshot ? qsizetype(m_snapshot->taken->size()) : -1;
}

void SearchIndex::sliceSnapshot()
{
    if (!m_snapshot || m_shutDown)
        return;
    if (system::BackgroundSlices::held()) {
        system::BackgroundSlices::whenFree(this, [this] {
            if (m_snapshot && !m_shutDown && !m_slicesHeld)
                m_snapshotSlices.start();
        });
        return;
    }
    const std::shared_ptr<store::EmailBox> box = m_box.lock();
    if (m_snapshot->epoch != m_shared->epoch || !box || !box->isOpen()) {
        // The box closed under it: it is built again when the box opens.
        m_snapshot.reset();
        if (!box || !box->isOpen())
            setState(State::Waiting);
        return;
    }
    Snapshot &snapshot = *m_snapshot;
    QElapsedTimer clock;
    clock.start();
    qsizetype left = m_sliceEntries;
    bool more = true;
    while (more && left > 0) {
        const qsizetype stride = std::min(left, SnapshotStride);
        more = box->forEachAfter(snapshot.cursor, stride, [&](const store::BoxKey &, const store::BoxEntry &entry) {
            if (const email::EmailPtr *email = entry.value.recordAs<email::EmailPtr>(); email && *email)
                snapshot.take(*email, entry.offset);
        });
        left -= stride;
        if (clock.elapsed() >= SnapshotSliceMs)
            break;
    }
    if (more) {
        if (!m_slicesHeld)
            m_snapshotSlices.start();
        return;
    }
    finishSnapshot(*box);
}

void SearchIndex::finishSnapshot(store::EmailBox &box)
{
    const std::unique_ptr<Snapshot> snapshot = std::move(m_snapshot);
    // A record changed while the slices were taken may have been taken before its change, or
    // missed where it was put behind the walk: every such record is taken again as it is now (and
    // a deleted one not at all), in place of what the slices took of it.
    auto late = std::make_shared<Snapshot>();
    auto lateIds = std::make_shared<QSet<QString>>();
    for (auto it = m_shared->changedAt.cbegin(); it != m_shared->changedAt.cend(); ++it) {
        if (it.value() <= snapshot->sequence)
            continue;
        lateIds->insert(it.key());
        const store::BoxKey key(it.key());
        if (const email::EmailPtr email = box.getEmail(key)) {
            const auto location = box.frameLocation(key);
            late->take(email, location ? location->first : -1);
        }
    }
    const std::shared_ptr<Snapshot::Taken> taken = snapshot->taken;
    const std::shared_ptr<std::vector<qint64>> offsets = snapshot->offsets;
    const QString marker = box.marker().toString();
    const quint64 epoch = m_shared->epoch;
    const quint64 sequence = m_sequence;
    std::shared_ptr<IndexDatabase> database = m_database;
    SearchIndexWorker *worker = m_worker.get();
    m_worker->post(
        [this, database, taken, offsets, late, lateIds, marker, epoch, sequence, worker] {
            try {
                // The records the build writes: those taken in slices, less those taken again once
                // the walk was done, and then those. Each message's summary is made as it is written:
                // the mailbox's texts are never copied into the build all at once.
                using Record = Snapshot::Taken::value_type;
                std::vector<const Record *> records;
                std::vector<qint64> frameOffsets;
                records.reserve(taken->size() + late->taken->size());
                frameOffsets.reserve(records.capacity());
                for (std::size_t i = 0; i < taken->size(); ++i) {
                    const Record &record = (*taken)[i];
                    if (!lateIds->isEmpty() && lateIds->contains(record.first->id))
                        continue;
                    records.push_back(&record);
                    frameOffsets.push_back((*offsets)[i]);
                }
                for (std::size_t i = 0; i < late->taken->size(); ++i) {
                    records.push_back(&(*late->taken)[i]);
                    frameOffsets.push_back((*late->offsets)[i]);
                }
                const std::vector<std::uint32_t> order = inFileOrder(frameOffsets);
                const auto takenAt = [&](std::size_t at) -> const Record & { return *records[order[at]]; };
                const IndexedRows built = database->rebuild(
                    order.size(),
                    [&](std::size_t at) { return IndexedMail::summaryOf(takenAt(at).first, takenAt(at).second); },
                    marker, worker->stopping());
                auto map = std::make_shared<RowMap>();
                map->learnBuilt(built, [&](std::size_t at) { return std::shared_ptr<const email::Email>(takenAt(at).first); });
                QMetaObject::invokeMethod(
                    this, [this, epoch, sequence, map] { rebuilt(epoch, sequence, *map); }, Qt::QueuedConnection);
            } catch (const IndexError &error) {
                const QString message = error.message();
                QMetaObject::invokeMethod(this, [this, epoch, message] { failed(epoch, message); }, Qt::QueuedConnection);
            }
        },
        SearchIndexWorker::AtStop::Drop);
}

void SearchIndex::rebuilt(quint64 epoch, quint64 sequence, RowMap &map)
{
    if (epoch != m_shared->epoch || m_shutDown)
        return;
    m_committed = std::max(m_committed, sequence);
    ++m_rebuildsDone;
    takeRows(map, sequence);
    if (openReader()) {
        m_failures = 0;
        setState(State::Ready);
    }
}

void SearchIndex::failed(quint64 epoch, const QString &message)
{
    if (epoch != m_shared->epoch || m_shutDown)
        return;
    qWarning().noquote() << QStringLiteral("Search index: %1").arg(message);
    if (++m_failures > MaxFailures) {
        qWarning().noquote() << QStringLiteral("The search index is off for this run; searching the messages in memory.");
        m_reader->close();
        ++m_shared->epoch;
        setState(State::Off);
        return;
    }
    startRebuild();
}

void SearchIndex::recordChanges(store::EmailBox &box, std::vector<IndexChange> changes,
                                const std::vector<email::EmailPtr> &records)
{
    if (m_shutDown)
        return;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        IndexChange &change = changes[i];
        const quint64 sequence = ++m_sequence;
        m_shared->changedAt.insert(change.id, sequence);
        // The row keeps its record while the same record is stored again; a record put in its
        // place, or a deletion, leaves the row unmapped until the file holds the change.
        const auto row = m_rowOf.constFind(change.id);
        if (row != m_rowOf.constEnd()) {
            const qint64 at = *row;
            const std::shared_ptr<const email::Email> held =
                std::size_t(at) < m_records.size() ? m_records[std::size_t(at)] : nullptr;
            const email::EmailPtr record = i < records.size() ? records[i] : nullptr;
            const auto known = held ? m_shared->rows.find(held.get()) : m_shared->rows.end();
            if (known != m_shared->rows.end() && change.mail && held == record)
                known->changedAt = sequence;
            else
                unmapRow(at);
            if (!change.mail)
                m_rowOf.erase(row);
        }
        m_batch.push_back(std::move(change));
    }
    markerMoved(box);
}

void SearchIndex::markerMoved(store::EmailBox &box)
{
    if (m_shutDown)
        return;
    m_batchMarker = box.marker().toString();
    m_markerPending = true;
    if (!m_pause.isActive())
        m_pause.start();
}

void SearchIndex::flush()
{
    m_pause.stop();
    if (m_shutDown || !m_markerPending)
        return;
    m_markerPending = false;
    auto changes = std::make_shared<std::vector<IndexChange>>(std::move(m_batch));
    m_batch.clear();
    if (!m_database || m_state == State::Off)
        return;
    const QString marker = m_batchMarker;
    const quint64 epoch = m_shared->epoch;
    const quint64 sequence = m_sequence;
    std::shared_ptr<IndexDatabase> database = m_database;
    m_worker->post(
        [this, database, changes, marker, epoch, sequence] {
            // A file that is not open is being built again, from a snapshot that holds these changes.
            if (!database->isOpen())
                return;
            try {
                auto rows = std::make_shared<IndexedRows>(database->apply(*changes, marker));
                QMetaObject::invokeMethod(
                    this, [this, epoch, sequence, rows] { applied(epoch, sequence, *rows); }, Qt::QueuedConnection);
            } catch (const IndexError &error) {
                const QString message = error.message();
                QMetaObject::invokeMethod(this, [this, epoch, message] { failed(epoch, message); }, Qt::QueuedConnection);
            }
        },
        SearchIndexWorker::AtStop::Run);
}

void SearchIndex::applied(quint64 epoch, quint64 sequence, const IndexedRows &rows)
{
    if (m_shutDown)
        return;
    ++m_commits;
    // A batch of an earlier build is in the file too when a rebuild followed it (the rebuild's
    // snapshot holds it), so the sequence counts whatever the build; its rows are those of the
    // file that was replaced, and the rebuild maps every row anew.
    if (epoch == m_shared->epoch)
        mapRows(rows);
    m_committed = std::max(m_committed, sequence);
    Q_EMIT committed();
}

std::shared_ptr<const BodyLookup> SearchIndex::lookup(const SearchQuery &query)
{
    if (m_state != State::Ready)
        return nullptr;
    auto bodies = std::make_shared<Bodies>();
    bodies->shared = m_shared;
    bodies->epoch = m_shared->epoch;
    bodies->committed = m_committed;
    bodies->answers.resize(std::size_t(query.terms.size()));
    std::vector<KeptAnswer> asked;
    bool any = false;
    try {
        for (qsizetype i = 0; i < query.terms.size(); ++i) {
            const SearchTerm &term = query.terms.at(i);
            if (term.words.isEmpty())
                continue;
            // A single word is answered for every field at once: the list then decides each record
            // with one probe. A phrase is matched in memory in the short fields, since the file
            // keeps a sender's name and address as one text, and asked about the bodies.
            IndexScope scope;
            if (term.field == SearchTerm::Field::To)
                scope = IndexScope::Recipients;
            else if (term.field != SearchTerm::Field::Any)
                continue;
            else
                scope = term.words.size() == 1 ? IndexScope::Everywhere : IndexScope::Body;
            std::shared_ptr<const Answer> &answer = bodies->answers[std::size_t(i)];
            for (const KeptAnswer &kept : m_lastAnswers)
                if (kept.words == term.words && kept.scope == scope && kept.epoch == bodies->epoch
                    && kept.committed == bodies->committed)
                    answer = kept.answer;
            if (!answer) {
                auto fresh = std::make_shared<Answer>();
                fresh->wholeTerm = scope != IndexScope::Body;
                const std::vector<qint64> rows = m_reader->rowsMatching(term.words, scope);
                if (!rows.empty())
                    fresh->bits.assign(std::size_t(std::min(rows.back(), MaxRow)) / 64 + 1, 0);
                for (const qint64 row : rows)
                    if (row > 0 && row <= MaxRow)
                        fresh->bits[std::size_t(row) / 64] |= quint64(1) << (std::size_t(row) % 64);
                answer = std::move(fresh);
            }
            asked.push_back({term.words, scope, bodies->epoch, bodies->committed, answer});
            any = true;
        }
    } catch (const IndexError &error) {
        failed(m_shared->epoch, error.message());
        return nullptr;
    }
    m_lastAnswers = std::move(asked);
    if (!any)
        return nullptr;
    return bodies;
}

} // namespace tovira::search
