#include "GroupedEmailModel.h"

#include "domain/email/MailTags.h"
#include "domain/email/SelectedEmailMenu.h"
#include "domain/search/SearchIndex.h"
#include "pages/email/search/MailSearch.h"
#include "utils/Prefault.h"

#include <QFutureWatcher>
#include <QtConcurrent>

#include <algorithm>
#include <iterator>
#include <limits>

namespace tovira::pages {

using email::EmailPtr;

namespace {
// Beyond this many rows changing at once, building the list again is cheaper than moving rows.
constexpr qsizetype maxSingleChanges = 256;
// Removing rows in runs moves the rows below each run; beyond this many moved, one reset is cheaper.
constexpr std::size_t maxMovedByRemovals = 1 << 20;

// See setNowOfEveryList.
QDateTime &nowOfEveryList()
{
    static QDateTime now;
    return now;
}
} // namespace

GroupedEmailModel::GroupedEmailModel(QObject *parent) : QAbstractListModel(parent)
{
    m_placing.folderBit = email::EmailListModel::tagBit(email::folderTag(static_cast<email::SelectedEmailMenu>(m_folder)));
    // The index came, went or got ready: a search on the list asks it again (until it is ready,
    // bodies count as holding nothing).
    connect(&search::SearchIndexStatus::instance(), &search::SearchIndexStatus::changed, this, [this] {
        if (m_queryText.isEmpty())
            return;
        m_bodies = pages::MailSearch::listLookup(m_query.query());
        applyQuery(false);
    });
}

int GroupedEmailModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant GroupedEmailModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == GroupRole)
        return groupAt(index.row());
    return email::EmailRoles::data(emailOf(m_rows[static_cast<std::size_t>(index.row())].source), role);
}

QHash<int, QByteArray> GroupedEmailModel::roleNames() const
{
    return email::EmailRoles::names();
}

void GroupedEmailModel::setSource(email::EmailListModel *source)
{
    if (source == m_source)
        return;
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        connect(m_source, &QAbstractItemModel::rowsInserted, this, &GroupedEmailModel::onSourceInserted);
        connect(m_source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                &GroupedEmailModel::onSourceAboutToBeRemoved);
        connect(m_source, &QAbstractItemModel::rowsRemoved, this, &GroupedEmailModel::onSourceRemoved);
        connect(m_source, &QAbstractItemModel::dataChanged, this, &GroupedEmailModel::onSourceDataChanged);
        connect(m_source, &QAbstractItemModel::modelReset, this, &GroupedEmailModel::groupNewMailbox);
        connect(m_source, &email::EmailListModel::factsCompleted, this, &GroupedEmailModel::groupNewMailbox);
        // Moves and layout changes in the mailbox do not change what a folder shows (the order is
        // by date), but nothing emits them today; treat them as a new data set to stay correct.
        connect(m_source, &QAbstractItemModel::rowsMoved, this, &GroupedEmailModel::rebuild);
        connect(m_source, &QAbstractItemModel::layoutChanged, this, &GroupedEmailModel::rebuild);
        // The rows name the mailbox's rows: they go with it.
        connect(m_source, &QObject::destroyed, this, &GroupedEmailModel::dropRows);
    }
    Q_EMIT sourceChanged();
    groupNewMailbox();
}

void GroupedEmailModel::setFolder(int folder)
{
    if (folder == m_folder)
        return;
    m_folder = folder;
    m_placing.folderBit = email::EmailListModel::tagBit(email::folderTag(static_cast<email::SelectedEmailMenu>(m_folder)));
    Q_EMIT folderChanged();
    rebuild();
}

void GroupedEmailModel::setQuery(const QString &query)
{
    if (query == m_queryText)
        return;
    const bool wasSearching = !m_queryText.isEmpty();
    search::SearchQuery parsed = search::SearchQuery::parse(query);
    // An empty text lists the whole folder. A search that names no folder narrows the whole folder,
    // and one typed on may narrow the last: then only the rows listed need matching.
    const bool narrowing = !query.isEmpty() && (wasSearching ? parsed.narrows(m_query.query()) : !parsed.hasFolder());
    m_queryText = query;
    m_query = search::PreparedQuery(std::move(parsed));
    m_bodies = query.isEmpty() ? nullptr : pages::MailSearch::listLookup(m_query.query());
    Q_EMIT queryChanged();
    if (isGrouping()) {
        rebuild(); // no rows yet to narrow: every record is placed for the search at once
        return;
    }
    applyQuery(narrowing);
}

void GroupedEmailModel::applyQuery(bool narrowing)
{
    if (isGrouping() || refreshDay() || !m_source) {
        rebuild();
        return;
    }
    if (narrowing) {
        std::vector<Row> kept;
        kept.reserve(m_rows.size());
        for (const Row &row : m_rows)
            if (m_query.matches(emailOf(row.source), m_bodies.get()))
                kept.push_back(row);
        takeFiltered(std::move(kept));
        return;
    }

    // Every record once: what it wants now. Rows that stay keep their order; the few that come or
    // move are sorted and merged in.
    const int records = m_source->count();
    std::vector<Row> fresh;
    QList<int> changed;
    std::vector<bool> going(static_cast<std::size_t>(records), false); // leaves, or moves to its new place
    for (int source = 0; source < records; ++source) {
        Key key;
        const bool want = wanted(source, key);
        const bool listed = isListed(source);
        if (want && listed && key == m_placed[static_cast<std::size_t>(source)])
            continue;
        if (!want && !listed)
            continue;
        if (changed.size() <= maxSingleChanges)
            changed.append(source);
        if (listed)
            going[static_cast<std::size_t>(source)] = true;
        if (want)
            fresh.push_back(Row{key, source});
    }
    if (changed.isEmpty())
        return;
    if (changed.size() <= maxSingleChanges) {
        for (const int source : std::as_const(changed))
            place(source);
        return;
    }
    std::sort(fresh.begin(), fresh.end(), [](const Row &a, const Row &b) { return a.key < b.key; });
    std::vector<Row> next;
    next.reserve(m_rows.size() + fresh.size());
    const auto byKey = [](const Row &a, const Row &b) { return a.key < b.key; };
    std::vector<Row> kept;
    kept.reserve(m_rows.size());
    for (const Row &row : m_rows)
        if (!going[static_cast<std::size_t>(row.source)])
            kept.push_back(row);
    std::merge(kept.begin(), kept.end(), fresh.begin(), fresh.end(), std::back_inserter(next), byKey);
    takeFiltered(std::move(next));
}

void GroupedEmailModel::takeFiltered(std::vector<Row> &&next)
{
    // Whether `next` only lacks rows of the present list, each where it stands: then they can go one
    // run at a time.
    const auto same = [](const Row &a, const Row &b) { return a.source == b.source && a.key == b.key; };
    const std::size_t removed = m_rows.size() >= next.size() ? m_rows.size() - next.size() : 0;
    std::vector<bool> stays;
    bool subset = m_rows.size() >= next.size() && removed <= std::size_t(maxSingleChanges);
    if (subset) {
        stays.assign(m_rows.size(), false);
        std::size_t j = 0;
        for (std::size_t i = 0; i < m_rows.size() && j < next.size(); ++i)
            if (same(m_rows[i], next[j])) {
                stays[i] = true;
                ++j;
            }
        subset = j == next.size();
    }
    if (subset && removed == 0)
        return; // nothing changed
    if (subset) {
        // Each run that goes moves the rows below it: many runs in a long list cost more than a reset.
        std::size_t runs = 0;
        for (std::size_t i = 0; i < stays.size(); ++i)
            runs += !stays[i] && (i == 0 || stays[i - 1]) ? 1 : 0;
        subset = runs * m_rows.size() <= maxMovedByRemovals;
    }
    if (subset) {
        // The rows that go, from the bottom up, a run of neighbours at a time.
        for (std::size_t end = m_rows.size(); end > 0;) {
            if (stays[end - 1]) {
                --end;
                continue;
            }
            std::size_t begin = end - 1;
            while (begin > 0 && !stays[begin - 1])
                --begin;
            beginRemoveRows({}, int(begin), int(end - 1));
            for (std::size_t i = begin; i < end; ++i)
                m_placed[static_cast<std::size_t>(m_rows[i].source)] = Unlisted;
            m_rows.erase(m_rows.begin() + std::ptrdiff_t(begin), m_rows.begin() + std::ptrdiff_t(end));
            endRemoveRows();
            end = begin;
        }
        Q_EMIT countChanged();
        return;
    }
    const int before = count();
    beginResetModel();
    for (const Row &row : m_rows)
        m_placed[static_cast<std::size_t>(row.source)] = Unlisted;
    for (const Row &row : next)
        m_placed[static_cast<std::size_t>(row.source)] = row.key;
    m_rows = std::move(next);
    endResetModel();
    if (before != count())
        Q_EMIT countChanged();
}

void GroupedEmailModel::setNow(const QDateTime &now)
{
    m_now = now;
    m_day = {};
    rebuild();
}

void GroupedEmailModel::setNowOfEveryList(const QDateTime &now)
{
    nowOfEveryList() = now;
}

QDateTime GroupedEmailModel::now() const
{
    if (m_now.isValid())
        return m_now;
    return nowOfEveryList().isValid() ? nowOfEveryList() : QDateTime::currentDateTime();
}

bool GroupedEmailModel::refreshDay()
{
    const QDateTime moment = now();
    const QDate day = moment.toLocalTime().date();
    if (day == m_day)
        return false;
    m_day = day;
    m_order = EmailGroups::getOrderedGroups(moment);
    m_positionOf.clear();
    for (qsizetype i = 0; i < m_order.size(); ++i)
        if (!m_positionOf.contains(m_order.at(i)))
            m_positionOf.insert(m_order.at(i), static_cast<int>(i)); // the first place of a name
    m_placing.boundaries = EmailGroups::DayBoundaries(moment);
    const auto positionOf = [this](const QString &group) { return m_positionOf.value(group, static_cast<int>(m_order.size())); };
    for (int slot = 0; slot < EmailGroups::DayBoundaries::SlotCount; ++slot)
        m_placing.slotPosition[static_cast<std::size_t>(slot)] = positionOf(EmailGroups::DayBoundaries::slotName(slot));
    m_placing.pinnedPosition = positionOf(EmailGroups::Pinned);
    return true;
}

GroupedEmailModel::Key GroupedEmailModel::Placing::keyOf(const Facts &facts) const
{
    using List = email::EmailListModel;
    constexpr quint16 pinnedInInbox = List::PinnedBit | List::InboxBit;
    Key key;
    key.groupPosition = (facts.tags & pinnedInInbox) == pinnedInInbox
        ? pinnedPosition
        : slotPosition[static_cast<std::size_t>(boundaries.slotOf(facts.instant, facts.weekday))];
    key.instant = facts.hasDate() ? facts.instant : std::numeric_limits<qint64>::min();
    key.sequence = facts.sequence;
    return key;
}

GroupedEmailModel::Grouping GroupedEmailModel::Placing::group(const std::vector<Facts> &facts) const
{
    // One pass over the facts in the mailbox's order, then the sort.
    // The two lists are fresh memory (1.6 and 2.4 MB at 100,000 messages): faulted in at once.
    Grouping grouping;
    grouping.placed.reserve(facts.size());
    utils::prefault(grouping.placed.data(), facts.size() * sizeof(Key));
    grouping.placed.assign(facts.size(), Unlisted);
    grouping.rows.reserve(facts.size());
    utils::prefault(grouping.rows.data(), facts.size() * sizeof(Row));
    for (std::size_t source = 0; source < facts.size(); ++source) {
        if (!(facts[source].tags & folderBit))
            continue;
        const Key key = keyOf(facts[source]);
        grouping.placed[source] = key;
        grouping.rows.push_back(Row{key, static_cast<int>(source)});
    }
    std::sort(grouping.rows.begin(), grouping.rows.end(), [](const Row &a, const Row &b) { return a.key < b.key; });
    return grouping;
}

bool GroupedEmailModel::wanted(int source, Key &key) const
{
    const Facts &facts = m_source->facts()[static_cast<std::size_t>(source)];
    if (!m_query.query().hasFolder() && !(facts.tags & m_placing.folderBit))
        return false;
    if (!m_queryText.isEmpty() && !m_query.matches(emailOf(source), m_bodies.get()))
        return false;
    key = m_placing.keyOf(facts);
    return true;
}

int GroupedEmailModel::lowerBound(const Key &key) const
{
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), key,
                                     [](const Row &row, const Key &wanted) { return row.key < wanted; });
    return static_cast<int>(it - m_rows.begin());
}

int GroupedEmailModel::rowOfListed(int source) const
{
    const int row = lowerBound(m_placed[static_cast<std::size_t>(source)]);
    return row < count() && m_rows[static_cast<std::size_t>(row)].source == source ? row : -1;
}

void GroupedEmailModel::place(int source)
{
    Key key;
    const bool want = wanted(source, key);
    const bool listed = isListed(source);
    if (!listed && !want)
        return;

    if (listed && !want) {
        unlist(source);
        return;
    }

    Key &placed = m_placed[static_cast<std::size_t>(source)];
    if (!listed) {
        const int row = lowerBound(key);
        beginInsertRows({}, row, row);
        placed = key;
        m_rows.insert(m_rows.begin() + row, Row{key, source});
        endInsertRows();
        Q_EMIT countChanged();
        return;
    }

    const int from = rowOfListed(source);
    if (from < 0) { // cannot happen while the keys are consistent; recover by building again
        rebuild();
        return;
    }
    if (key == placed) {
        Q_EMIT dataChanged(index(from), index(from));
        return;
    }
    const int to = lowerBound(key); // in the numbering before the move
    const int finalRow = to > from ? to - 1 : to;
    if (finalRow == from) {
        placed = key; // the neighbours do not change: the order holds
        m_rows[static_cast<std::size_t>(from)].key = key;
        Q_EMIT dataChanged(index(from), index(from));
        return;
    }
    beginMoveRows({}, from, from, {}, to);
    m_rows.erase(m_rows.begin() + from);
    placed = key;
    m_rows.insert(m_rows.begin() + finalRow, Row{key, source});
    endMoveRows();
    Q_EMIT dataChanged(index(finalRow), index(finalRow));
}

void GroupedEmailModel::unlist(int source)
{
    if (!isListed(source))
        return;
    const int row = rowOfListed(source);
    if (row < 0) {
        rebuild();
        return;
    }
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    m_placed[static_cast<std::size_t>(source)] = Unlisted;
    endRemoveRows();
    Q_EMIT countChanged();
}

// New records, inserted in runs from the bottom up so that each run's place is still valid when it
// is announced. Many scattered records (an import into a filled list) are merged in as a new data set.
void GroupedEmailModel::insertSorted(int first, int last)
{
    std::vector<Row> fresh;
    for (int source = first; source <= last; ++source) {
        Key key;
        if (!isListed(source) && wanted(source, key))
            fresh.push_back(Row{key, source});
    }
    if (fresh.empty())
        return;
    std::sort(fresh.begin(), fresh.end(), [](const Row &a, const Row &b) { return a.key < b.key; });

    // Runs: consecutive fresh rows that land at the same place of the present list.
    struct Run
    {
        int at;
        std::size_t first;
        std::size_t last;
    };
    std::vector<Run> runs;
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        const int at = lowerBound(fresh[i].key);
        if (!runs.empty() && runs.back().at == at)
            runs.back().last = i;
        else
            runs.push_back({at, i, i});
    }
    if (m_rows.empty() || static_cast<qsizetype>(runs.size()) > maxSingleChanges / 8) {
        // One pass merges the sorted new rows into the sorted list: a batch costs the size of the
        // list once, not a regroup of every message, so an import in batches stays linear in effect.
        for (const Row &row : fresh)
            m_placed[static_cast<std::size_t>(row.source)] = row.key;
        std::vector<Row> merged;
        merged.reserve(m_rows.size() + fresh.size());
        const auto byKey = [](const Row &a, const Row &b) { return a.key < b.key; };
        beginResetModel();
        std::merge(m_rows.begin(), m_rows.end(), fresh.begin(), fresh.end(), std::back_inserter(merged), byKey);
        m_rows = std::move(merged);
        endResetModel();
        Q_EMIT countChanged();
        return;
    }
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        const int size = static_cast<int>(run->last - run->first + 1);
        beginInsertRows({}, run->at, run->at + size - 1);
        for (std::size_t i = run->first; i <= run->last; ++i)
            m_placed[static_cast<std::size_t>(fresh[i].source)] = fresh[i].key;
        m_rows.insert(m_rows.begin() + run->at, fresh.begin() + static_cast<std::ptrdiff_t>(run->first),
                      fresh.begin() + static_cast<std::ptrdiff_t>(run->last + 1));
        endInsertRows();
    }
    Q_EMIT countChanged();
}

void GroupedEmailModel::onSourceInserted(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid() || !m_source)
        return;
    if (isGrouping()) {
        m_groupingStale = true;
        return;
    }
    // The mailbox's rows from `first` on moved down: so do the rows that name them.
    const int inserted = last - first + 1;
    for (Row &row : m_rows)
        if (row.source >= first)
            row.source += inserted;
    m_placed.insert(m_placed.begin() + first, static_cast<std::size_t>(inserted), Unlisted);
    if (refreshDay()) {
        rebuild();
        return;
    }
    insertSorted(first, last);
}

void GroupedEmailModel::onSourceAboutToBeRemoved(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid() || !m_source)
        return;
    if (isGrouping()) {
        m_groupingStale = true;
        return;
    }
    for (int source = first; source <= last; ++source)
        unlist(source);
}

void GroupedEmailModel::onSourceRemoved(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid() || !m_source || isGrouping())
        return;
    // The records went (their rows went before): the rows below them in the mailbox moved up.
    const int removed = last - first + 1;
    m_placed.erase(m_placed.begin() + first, m_placed.begin() + last + 1);
    for (Row &row : m_rows)
        if (row.source > last)
            row.source -= removed;
}

void GroupedEmailModel::onSourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    if (!m_source || !topLeft.isValid() || !bottomRight.isValid())
        return;
    if (isGrouping()) {
        m_groupingStale = true;
        return;
    }
    if (refreshDay()) {
        rebuild();
        return;
    }
    const int first = topLeft.row();
    const int last = bottomRight.row();
    const bool everyRow = first == 0 && last == m_source->count() - 1;
    if (!everyRow && last - first + 1 <= maxSingleChanges) {
        for (int source = first; source <= last; ++source)
            place(source);
        return;
    }

    replaceChanged(first, last, true);
}

void GroupedEmailModel::replaceChanged(int first, int last, bool refresh)
{
    // A refresh of every row ("something changed in place") or of very many: find the few rows
    // whose place changed, move only those, and refresh the rest where they stand in one go.
    QList<int> moved;
    for (int source = first; source <= last; ++source) {
        Key key;
        const bool want = wanted(source, key);
        const bool listed = isListed(source);
        if (want != listed || (want && !(key == m_placed[static_cast<std::size_t>(source)]))) {
            moved.append(source);
            if (moved.size() > maxSingleChanges) {
                rebuild();
                return;
            }
        }
    }
    for (const int source : std::as_const(moved))
        place(source);
    if (refresh && count() > 0)
        Q_EMIT dataChanged(index(0), index(count() - 1));
}

void GroupedEmailModel::resetRows()
{
    m_grouping = 0; // a grouping under way is outdated by this one
    m_groupingHold.reset();
    const int before = count();
    beginResetModel();
    m_rows.clear();
    m_placed.clear();
    if (m_source) {
        const std::vector<Facts> &facts = m_source->facts();
        if (m_queryText.isEmpty()) {
            Grouping grouping = m_placing.group(facts);
            m_rows = std::move(grouping.rows);
            m_placed = std::move(grouping.placed);
        } else {
            m_placed.assign(facts.size(), Unlisted);
            for (int source = 0; source < static_cast<int>(facts.size()); ++source) {
                Key key;
                if (wanted(source, key)) {
                    m_placed[static_cast<std::size_t>(source)] = key;
                    m_rows.push_back(Row{key, source});
                }
            }
            std::sort(m_rows.begin(), m_rows.end(), [](const Row &a, const Row &b) { return a.key < b.key; });
        }
    }
    endResetModel();
    if (before != count())
        Q_EMIT countChanged();
}

void GroupedEmailModel::dropRows()
{
    m_grouping = 0;
    m_groupingHold.reset();
    const int before = count();
    beginResetModel();
    m_rows.clear();
    m_placed.clear();
    endResetModel();
    if (before != count())
        Q_EMIT countChanged();
}

void GroupedEmailModel::groupNewMailbox()
{
    refreshDay();
    if (awaitingFacts()) {
        dropRows(); // the rows come when the mailbox has read its records (factsCompleted)
        return;
    }
    if (m_source && m_source->count() >= m_backgroundFrom && m_queryText.isEmpty())
        groupInBackground();
    else
        resetRows();
}

void GroupedEmailModel::groupInBackground()
{
    system::BackgroundSlices::Hold hold; // taken before the one of an earlier grouping ends
    dropRows();
    m_groupingHold = std::move(hold);
    // The facts are copied here, in one move; the worker places and sorts them. A change of the
    // mailbox while it does is noted and groups the mailbox again (see takeGrouping).
    struct Snapshot
    {
        std::vector<Facts> facts;
        Placing placing;
    };
    const std::vector<Facts> &facts = m_source->facts();
    std::vector<Facts> copy;
    copy.reserve(facts.size());
    utils::prefault(copy.data(), facts.size() * sizeof(Facts));
    copy.assign(facts.begin(), facts.end());
    auto snapshot = std::make_shared<const Snapshot>(Snapshot{std::move(copy), m_placing});
    const quint64 grouping = m_grouping = ++m_groupings;
    m_groupingStale = false;

    // A watcher hands the result over through this thread's event queue, always after this turn, and
    // dies with the model.
    auto *watcher = new QFutureWatcher<std::shared_ptr<Grouping>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, grouping] {
        watcher->deleteLater();
        takeGrouping(grouping, std::move(*watcher->result()));
    });
    watcher->setFuture(QtConcurrent::run([snapshot] { return std::make_shared<Grouping>(snapshot->placing.group(snapshot->facts)); }));
}

void GroupedEmailModel::takeGrouping(quint64 grouping, Grouping &&result)
{
    if (grouping != m_grouping)
        return;
    m_grouping = 0;
    m_groupingHold.reset();
    if (m_groupingStale || !m_source || refreshDay()) {
        groupNewMailbox();
        return;
    }
    beginResetModel();
    m_rows = std::move(result.rows);
    m_placed = std::move(result.placed);
    endResetModel();
    if (!m_rows.empty())
        Q_EMIT countChanged();
}

void GroupedEmailModel::rebuild()
{
    // A new mailbox still being grouped is grouped again, for the folder, search or day now chosen.
    if (isGrouping()) {
        groupNewMailbox();
        return;
    }
    refreshDay();
    resetRows();
}

EmailPtr GroupedEmailModel::emailAt(int row) const
{
    return row >= 0 && row < count() && m_source ? m_source->at(m_rows.at(static_cast<std::size_t>(row)).source) : nullptr;
}

QString GroupedEmailModel::groupAt(int row) const
{
    if (row < 0 || row >= count())
        return {};
    const int position = m_rows.at(static_cast<std::size_t>(row)).key.groupPosition;
    return m_order.value(position, EmailGroups::Older);
}

int GroupedEmailModel::rowOfId(const QString &id) const
{
    if (!m_source || m_placed.size() != static_cast<std::size_t>(m_source->count()))
        return -1;
    const EmailPtr email = m_source->findById(id);
    const int source = email ? m_source->rowOf(email.get()) : -1;
    return source >= 0 && isListed(source) ? rowOfListed(source) : -1;
}

QString GroupedEmailModel::idAt(int row) const
{
    const EmailPtr email = emailAt(row);
    return email ? email->id : QString();
}

} // namespace tovira::pages
