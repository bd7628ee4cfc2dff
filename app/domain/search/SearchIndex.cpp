#include "SearchIndex.h"

#include "SearchIndexDatabase.h"
#include "SearchIndexWorker.h"
#include "domain/email/Email.h"
#include "domain/system/box/BoxObserver.h"
#include "domain/system/box/BoxStore.h"
#include "domain/system/box/EmailBox.h"

#include <QDebug>
#include <QDir>
#include <QPointer>

#include <optional>

namespace tovira::search {

namespace {

SearchIndex *g_current = nullptr;

// How long changes gather before they are written together.
constexpr int BatchPauseMs = 50;
// Failures in a row after which the index stays off for the run.
constexpr int MaxFailures = 3;

} // namespace

SearchIndexStatus &SearchIndexStatus::instance()
{
    // Never destroyed: an index kept by the service registry goes at the very end of the process,
    // after function-local statics made later than the registry, and still tells of its going.
    static SearchIndexStatus *status = new SearchIndexStatus;
    return *status;
}

// What the index knows, shared with the lookups it handed out: which build of the file is current,
// and when each message last changed.
struct SearchIndex::Shared
{
    quint64 epoch = 0;
    QHash<QString, quint64> changedAt;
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
        batch.reserve(changes.size());
        for (const Change &change : changes) {
            if (change.email)
                batch.push_back({change.key.toString(), IndexedMail::of(*change.email)});
            else
                batch.push_back({change.key.toString(), std::nullopt});
        }
        owner->recordChanges(box, std::move(batch));
    }
    void boxCompacted(store::EmailBox &box) override
    {
        if (owner && box.name() == owner->m_boxName)
            owner->markerMoved(box);
    }

    SearchIndex *owner;
};

// The body answers of one query: for each term searched everywhere, the ids whose body holds it,
// as the index file stood when the query ran.
class SearchIndex::Bodies : public BodyLookup
{
public:
    std::optional<bool> bodyHas(qsizetype term, const email::Email &email) const override
    {
        if (term < 0 || std::size_t(term) >= matches.size() || !matches[std::size_t(term)])
            return std::nullopt;
        const std::shared_ptr<Shared> state = shared.lock();
        if (!state || state->epoch != epoch)
            return std::nullopt; // the file was built again since
        if (state->changedAt.value(email.id, 0) > committed)
            return std::nullopt; // changed since: the file may not hold it yet
        return matches[std::size_t(term)]->contains(email.id);
    }

    std::vector<std::optional<QSet<QString>>> matches;
    std::weak_ptr<Shared> shared;
    quint64 epoch = 0;
    quint64 committed = 0;
};

SearchIndex::SearchIndex(const std::shared_ptr<store::BoxStore> &store, QString boxName)
    : m_boxName(boxName.toLower()),
      m_relay(std::make_shared<Relay>(this)),
      m_shared(std::make_shared<Shared>()),
      m_reader(std::make_unique<IndexReader>()),
      m_worker(std::make_unique<SearchIndexWorker>())
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(BatchPauseMs);
    connect(&m_pause, &QTimer::timeout, this, &SearchIndex::flush);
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
    m_worker->stop(); // the batches run, a rebuild gives up
    m_reader->close();
    m_database.reset();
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
    ++m_shared->epoch;
    m_database = std::make_shared<IndexDatabase>(m_path);
    setState(State::Building);

    const quint64 epoch = m_shared->epoch;
    const QString marker = box.marker().toString();
    std::shared_ptr<IndexDatabase> database = m_database;
    m_worker->post(
        [this, database, marker, epoch] {
            QString reason;
            QString error;
            try {
                reason = database->open(marker);
            } catch (const IndexError &failure) {
                error = failure.message();
            }
            QMetaObject::invokeMethod(this, [this, epoch, reason, error] { opened(epoch, reason, error); }, Qt::QueuedConnection);
        },
        SearchIndexWorker::AtStop::Drop);
}

void SearchIndex::opened(quint64 epoch, const QString &reason, const QString &error)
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
    if (openReader())
        setState(State::Ready);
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
    const std::shared_ptr<store::EmailBox> box = m_box.lock();
    if (!box || !box->isOpen()) {
        setState(State::Waiting);
        return;
    }
    setState(State::Building);

    // A snapshot of the box as it is now: every change seen so far is in it.
    auto mails = std::make_shared<std::vector<IndexedMail>>();
    const QList<email::EmailPtr> emails = box->emails();
    mails->reserve(std::size_t(emails.size()));
    for (const email::EmailPtr &email : emails)
        if (email)
            mails->push_back(IndexedMail::summaryOf(email));
    const QString marker = box->marker().toString();
    const quint64 epoch = m_shared->epoch;
    const quint64 sequence = m_sequence;
    std::shared_ptr<IndexDatabase> database = m_database;
    SearchIndexWorker *worker = m_worker.get();
    m_worker->post(
        [this, database, mails, marker, epoch, sequence, worker] {
            try {
                database->rebuild(*mails, marker, worker->stopping());
                QMetaObject::invokeMethod(this, [this, epoch, sequence] { rebuilt(epoch, sequence); }, Qt::QueuedConnection);
            } catch (const IndexError &error) {
                const QString message = error.message();
                QMetaObject::invokeMethod(this, [this, epoch, message] { failed(epoch, message); }, Qt::QueuedConnection);
            }
        },
        SearchIndexWorker::AtStop::Drop);
}

void SearchIndex::rebuilt(quint64 epoch, quint64 sequence)
{
    if (epoch != m_shared->epoch || m_shutDown)
        return;
    m_committed = std::max(m_committed, sequence);
    ++m_rebuildsDone;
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

void SearchIndex::recordChanges(store::EmailBox &box, std::vector<IndexChange> changes)
{
    if (m_shutDown)
        return;
    for (IndexChange &change : changes) {
        m_shared->changedAt.insert(change.id, ++m_sequence);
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
                database->apply(*changes, marker);
                QMetaObject::invokeMethod(this, [this, epoch, sequence] { applied(epoch, sequence); }, Qt::QueuedConnection);
            } catch (const IndexError &error) {
                const QString message = error.message();
                QMetaObject::invokeMethod(this, [this, epoch, message] { failed(epoch, message); }, Qt::QueuedConnection);
            }
        },
        SearchIndexWorker::AtStop::Run);
}

void SearchIndex::applied(quint64 epoch, quint64 sequence)
{
    if (m_shutDown)
        return;
    ++m_commits;
    // A batch of an earlier build is in the file too when a rebuild followed it (the rebuild's
    // snapshot holds it), so the sequence counts whatever the build.
    Q_UNUSED(epoch);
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
    bodies->matches.resize(std::size_t(query.terms.size()));
    bool any = false;
    try {
        for (qsizetype i = 0; i < query.terms.size(); ++i) {
            const SearchTerm &term = query.terms.at(i);
            if (term.field != SearchTerm::Field::Any || term.words.isEmpty())
                continue;
            bodies->matches[std::size_t(i)] = m_reader->bodyMatches(term.words);
            any = true;
        }
    } catch (const IndexError &error) {
        failed(m_shared->epoch, error.message());
        return nullptr;
    }
    if (!any)
        return nullptr;
    return bodies;
}

} // namespace tovira::search
