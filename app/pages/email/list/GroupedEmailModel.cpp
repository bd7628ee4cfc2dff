#include "GroupedEmailModel.h"

#include "domain/email/MailTags.h"
#include "domain/email/SelectedEmailMenu.h"
#include "domain/search/SearchIndex.h"
#include "pages/email/search/MailSearch.h"

#include <QFutureWatcher>
#include <QtConcurrent>

#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>
#include <unordered_set>

namespace tovira::pages {

using email::EmailPtr;

namespace {
// Beyond this many rows changing at once, building the list again is cheaper than moving rows.
constexpr qsizetype maxSingleChanges = 256;
// Removing rows in runs moves the rows below each run; beyond this many moved, one reset is cheaper.
constexpr std::size_t maxMovedByRemovals = 1 << 20;
} // namespace

GroupedEmailModel::GroupedEmailModel(QObject *parent) : QAbstractListModel(parent)
{
    m_folderTag = email::folderTag(static_cast<email::SelectedEmailMenu>(m_folder));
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
    const Row &row = m_rows.at(static_cast<std::size_t>(index.row()));
    const email::Email &email = *row.email;
    if (role == GroupRole)
        return groupAt(index.row());
    return email::EmailRoles::data(email, role);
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
        connect(m_source, &QAbstractItemModel::dataChanged, this, &GroupedEmailModel::onSourceDataChanged);
        connect(m_source, &QAbstractItemModel::modelReset, this, &GroupedEmailModel::groupNewMailbox);
        // Moves and layout changes in the mailbox do not change what a folder shows (the order is
        // by date), but nothing emits them today; treat them as a new data set to stay correct.
        connect(m_source, &QAbstractItemModel::rowsMoved, this, &GroupedEmailModel::rebuild);
        connect(m_source, &QAbstractItemModel::layoutChanged, this, &GroupedEmailModel::rebuild);
    }
    m_info.clear();
    Q_EMIT sourceChanged();
    groupNewMailbox();
}

void GroupedEmailModel::setFolder(int folder)
{
    if (folder == m_folder)
        return;
    m_folder = folder;
    m_folderTag = email::folderTag(static_cast<email::SelectedEmailMenu>(m_folder));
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
    if (m_grouping) {
        rebuild(); // no rows yet to narrow: every record is placed for the search at once
        return;
    }
    applyQuery(narrowing);
}

void GroupedEmailModel::applyQuery(bool narrowing)
{
    if (refreshDay() || !m_source) {
        rebuild();
        return;
    }
    if (narrowing) {
        std::vector<Row> kept;
        kept.reserve(m_rows.size());
        for (const Row &row : m_rows)
            if (m_query.matches(*row.email, m_bodies.get()))
                kept.push_back(row);
        takeFiltered(std::move(kept));
        return;
    }

    // Every record once: what it wants now. Rows that stay keep their order; the few that come or
    // move are sorted and merged in.
    const QList<EmailPtr> &emails = m_source->emails();
    std::vector<Row> fresh;
    QList<EmailPtr> changed;
    std::unordered_set<const Info *> going;
    for (const EmailPtr &email : emails) {
        Info &info = infoOf(*email);
        Key key;
        const bool want = wanted(*email, info, key);
        if (want && info.listed && key == info.key)
            continue;
        if (!want && !info.listed)
            continue;
        if (changed.size() <= maxSingleChanges)
            changed.append(email);
        if (info.listed)
            going.insert(&info); // leaves, or moves to its new place
        if (want)
            fresh.push_back(Row{email, &info, key});
    }
    if (changed.isEmpty())
        return;
    if (changed.size() <= maxSingleChanges) {
        for (const EmailPtr &email : std::as_const(changed))
            place(email);
        return;
    }
    std::sort(fresh.begin(), fresh.end(), [](const Row &a, const Row &b) { return a.key < b.key; });
    std::vector<Row> next;
    next.reserve(m_rows.size() + fresh.size());
    const auto byKey = [](const Row &a, const Row &b) { return a.key < b.key; };
    std::vector<Row> kept;
    kept.reserve(m_rows.size());
    for (const Row &row : m_rows)
        if (!going.contains(row.info))
            kept.push_back(row);
    std::merge(kept.begin(), kept.end(), fresh.begin(), fresh.end(), std::back_inserter(next), byKey);
    takeFiltered(std::move(next));
}

void GroupedEmailModel::takeFiltered(std::vector<Row> &&next)
{
    // Whether `next` only lacks rows of the present list, each where it stands: then they can go one
    // run at a time.
    const auto same = [](const Row &a, const Row &b) { return a.info == b.info && a.key == b.key; };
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
                m_rows[i].info->listed = false;
            m_rows.erase(m_rows.begin() + std::ptrdiff_t(begin), m_rows.begin() + std::ptrdiff_t(end));
            endRemoveRows();
            end = begin;
        }
        Q_EMIT countChanged();
        return;
    }
    const int before = count();
    beginResetModel();
    for (Row &row : m_rows)
        row.info->listed = false;
    for (Row &row : next) {
        row.info->listed = true;
        row.info->key = row.key;
    }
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

QDateTime GroupedEmailModel::now() const
{
    return m_now.isValid() ? m_now : QDateTime::currentDateTime();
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
    m_boundaries = EmailGroups::DayBoundaries(moment);
    const auto positionOf = [this](const QString &group) { return m_positionOf.value(group, static_cast<int>(m_order.size())); };
    for (int slot = 0; slot < EmailGroups::DayBoundaries::SlotCount; ++slot)
        m_slotPosition[static_cast<std::size_t>(slot)] = positionOf(EmailGroups::DayBoundaries::slotName(slot));
    m_pinnedPosition = positionOf(EmailGroups::Pinned);
    return true;
}

GroupedEmailModel::Info &GroupedEmailModel::infoOf(const email::Email &email)
{
    auto [it, added] = m_info.try_emplace(&email);
    if (added)
        it->second.sequence = m_nextSequence++;
    return it->second;
}

GroupedEmailModel::Placing GroupedEmailModel::placing() const
{
    return Placing{m_folderTag, m_boundaries, m_slotPosition, m_pinnedPosition};
}

GroupedEmailModel::Key GroupedEmailModel::Placing::keyOf(const QStringList &tags, bool validDate, qint64 instant,
                                                         int weekday, quint64 sequence) const
{
    const bool pinned = tags.contains(email::tag::Pinned) && tags.contains(email::tag::Inbox);
    Key key;
    key.groupPosition = pinned ? pinnedPosition
                               : slotPosition[static_cast<std::size_t>(boundaries.slotOf(instant, validDate ? weekday : 0))];
    key.instant = validDate ? instant : std::numeric_limits<qint64>::min();
    key.sequence = sequence;
    return key;
}

bool GroupedEmailModel::wanted(const email::Email &email, Info &info, Key &key)
{
    if (!m_query.query().hasFolder() && !email.hasTag(m_folderTag))
        return false;
    if (!m_queryText.isEmpty() && !m_query.matches(email, m_bodies.get()))
        return false;
    const email::Email::ReceivedDate &date = email.received();
    key = placing().keyOf(email.tags, date.valid, date.instant, date.weekday, info.sequence);
    return true;
}

int GroupedEmailModel::lowerBound(const Key &key) const
{
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), key,
                                     [](const Row &row, const Key &wanted) { return row.key < wanted; });
    return static_cast<int>(it - m_rows.begin());
}

int GroupedEmailModel::rowOfListed(const Info &info) const
{
    const int row = lowerBound(info.key);
    return row < count() && m_rows[static_cast<std::size_t>(row)].info == &info ? row : -1;
}

void GroupedEmailModel::place(const EmailPtr &email)
{
    Info &info = infoOf(*email);
    Key key;
    const bool want = wanted(*email, info, key);
    if (!info.listed && !want)
        return;

    if (info.listed && !want) {
        unlist(*email);
        return;
    }

    if (!info.listed) {
        const int row = lowerBound(key);
        beginInsertRows({}, row, row);
        info.key = key;
        info.listed = true;
        m_rows.insert(m_rows.begin() + row, Row{email, &info, key});
        endInsertRows();
        Q_EMIT countChanged();
        return;
    }

    const int from = rowOfListed(info);
    if (from < 0) { // cannot happen while the keys are consistent; recover by building again
        rebuild();
        return;
    }
    if (key == info.key) {
        Q_EMIT dataChanged(index(from), index(from));
        return;
    }
    const int to = lowerBound(key); // in the numbering before the move
    const int finalRow = to > from ? to - 1 : to;
    if (finalRow == from) {
        info.key = key; // the neighbours do not change: the order holds
        m_rows[static_cast<std::size_t>(from)].key = key;
        Q_EMIT dataChanged(index(from), index(from));
        return;
    }
    beginMoveRows({}, from, from, {}, to);
    Row moving = std::move(m_rows[static_cast<std::size_t>(from)]);
    m_rows.erase(m_rows.begin() + from);
    info.key = key;
    moving.key = key;
    m_rows.insert(m_rows.begin() + finalRow, std::move(moving));
    endMoveRows();
    Q_EMIT dataChanged(index(finalRow), index(finalRow));
}

void GroupedEmailModel::unlist(const email::Email &email)
{
    const auto it = m_info.find(&email);
    if (it == m_info.end() || !it->second.listed)
        return;
    const int row = rowOfListed(it->second);
    if (row < 0) {
        rebuild();
        return;
    }
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    it->second.listed = false;
    endRemoveRows();
    Q_EMIT countChanged();
}

// New records, inserted in runs from the bottom up so that each run's place is still valid when it
// is announced. Many scattered records (an import into a filled list) are merged in as a new data set.
void GroupedEmailModel::insertSorted(const QList<EmailPtr> &emails)
{
    std::vector<Row> fresh;
    for (const EmailPtr &email : emails) {
        Info &info = infoOf(*email);
        Key key;
        if (info.listed || !wanted(*email, info, key))
            continue;
        info.key = key;
        fresh.push_back(Row{email, &info, key});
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
        for (Row &row : fresh)
            row.info->listed = true;
        std::vector<Row> merged;
        merged.reserve(m_rows.size() + fresh.size());
        const auto byKey = [](const Row &a, const Row &b) { return a.key < b.key; };
        beginResetModel();
        std::merge(std::make_move_iterator(m_rows.begin()), std::make_move_iterator(m_rows.end()),
                   std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()),
                   std::back_inserter(merged), byKey);
        m_rows = std::move(merged);
        endResetModel();
        Q_EMIT countChanged();
        return;
    }
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        const int size = static_cast<int>(run->last - run->first + 1);
        beginInsertRows({}, run->at, run->at + size - 1);
        for (std::size_t i = run->first; i <= run->last; ++i)
            fresh[i].info->listed = true;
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
    if (m_grouping) {
        m_groupingStale = true;
        return;
    }
    if (refreshDay()) {
        rebuild();
        return;
    }
    insertSorted(m_source->emails().mid(first, last - first + 1));
}

void GroupedEmailModel::onSourceAboutToBeRemoved(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid() || !m_source)
        return;
    if (m_grouping) {
        m_groupingStale = true;
        return;
    }
    for (int row = first; row <= last; ++row) {
        const EmailPtr email = m_source->at(row);
        if (!email)
            continue;
        unlist(*email);
        m_info.erase(email.get());
    }
}

void GroupedEmailModel::onSourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    if (!m_source || !topLeft.isValid() || !bottomRight.isValid())
        return;
    if (m_grouping) {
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
        for (int row = first; row <= last; ++row) {
            if (const EmailPtr email = m_source->at(row))
                place(email);
        }
        return;
    }

    replaceChanged(first, last, true);
}

void GroupedEmailModel::replaceChanged(int first, int last, bool refresh)
{
    // A refresh of every row ("something changed in place") or of very many: find the few rows
    // whose place changed, move only those, and refresh the rest where they stand in one go.
    QList<EmailPtr> moved;
    for (int row = first; row <= last; ++row) {
        const EmailPtr email = m_source->at(row);
        if (!email)
            continue;
        Info &info = infoOf(*email);
        Key key;
        const bool want = wanted(*email, info, key);
        if (want != info.listed || (want && !(key == info.key))) {
            moved.append(email);
            if (moved.size() > maxSingleChanges) {
                rebuild();
                return;
            }
        }
    }
    for (const EmailPtr &email : std::as_const(moved))
        place(email);
    if (refresh && count() > 0)
        Q_EMIT dataChanged(index(0), index(count() - 1));
}

void GroupedEmailModel::resetRows(bool forget)
{
    m_grouping = 0; // a grouping under way is outdated by this one
    const int before = count();
    beginResetModel();
    m_rows.clear();
    if (forget || !m_source)
        m_info.clear();
    if (m_source) {
        const auto &emails = m_source->emails();
        m_rows.reserve(static_cast<std::size_t>(emails.size()));
        m_info.reserve(static_cast<std::size_t>(emails.size()));
        for (const EmailPtr &email : emails) {
            Info &info = infoOf(*email);
            Key key;
            info.listed = wanted(*email, info, key);
            if (info.listed) {
                info.key = key;
                m_rows.push_back(Row{email, &info, key});
            }
        }
        std::sort(m_rows.begin(), m_rows.end(), [](const Row &a, const Row &b) { return a.key < b.key; });
        // Forget records that left the mailbox; no row points at them any more.
        if (m_info.size() > static_cast<std::size_t>(emails.size())) {
            std::unordered_set<const email::Email *> live;
            live.reserve(static_cast<std::size_t>(emails.size()));
            for (const EmailPtr &email : emails)
                live.insert(email.get());
            for (auto it = m_info.begin(); it != m_info.end();)
                it = live.contains(it->first) ? std::next(it) : m_info.erase(it);
        }
    }
    endResetModel();
    if (before != count())
        Q_EMIT countChanged();
}

void GroupedEmailModel::groupNewMailbox()
{
    refreshDay();
    if (m_source && m_source->count() >= m_backgroundFrom && m_queryText.isEmpty())
        groupInBackground();
    else
        resetRows(true);
}

void GroupedEmailModel::groupInBackground()
{
    const int before = count();
    beginResetModel();
    m_rows.clear();
    m_info.clear();
    endResetModel();
    if (before != count())
        Q_EMIT countChanged();

    // The tags change in place on this thread, and a date is parsed on first use: both are read here,
    // a slice of records per turn of the event loop, so that the window never waits for the whole
    // mailbox. A change of the mailbox between slices is noted as during the worker's grouping.
    struct Taken
    {
        EmailPtr email;
        QStringList tags;
        bool validDate;
        qint64 instant;
        int weekday;
    };
    struct Snapshot
    {
        QList<EmailPtr> emails; // the mailbox as it was when the grouping started
        std::vector<Taken> taken;
        Placing placing;
        quint64 firstSequence;
    };
    auto snapshot = std::make_shared<Snapshot>(Snapshot{m_source->emails(), {}, placing(), m_nextSequence});
    snapshot->taken.reserve(static_cast<std::size_t>(snapshot->emails.size()));
    m_nextSequence += static_cast<quint64>(snapshot->emails.size());
    const quint64 grouping = m_grouping = ++m_groupings;
    m_groupingStale = false;

    const auto group = [this, grouping](std::shared_ptr<const Snapshot> snapshot) {
        // A watcher hands the result over through this thread's event queue, always after this turn,
        // and dies with the model.
        auto *watcher = new QFutureWatcher<std::shared_ptr<Grouping>>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, grouping] {
            watcher->deleteLater();
            takeGrouping(grouping, std::move(*watcher->result()));
        });
        watcher->setFuture(QtConcurrent::run([snapshot] {
            Grouping result;
            result.rows.reserve(snapshot->taken.size());
            result.info.reserve(snapshot->taken.size());
            quint64 sequence = snapshot->firstSequence;
            const Placing &placing = snapshot->placing;
            for (const Taken &record : snapshot->taken) {
                auto [it, added] = result.info.try_emplace(record.email.get());
                Info &info = it->second;
                if (added)
                    info.sequence = sequence++;
                info.listed = record.tags.contains(placing.folderTag);
                if (!info.listed)
                    continue;
                info.key = placing.keyOf(record.tags, record.validDate, record.instant, record.weekday, info.sequence);
                result.rows.push_back(Row{record.email, &info, info.key});
            }
            std::sort(result.rows.begin(), result.rows.end(), [](const Row &a, const Row &b) { return a.key < b.key; });
            return std::make_shared<Grouping>(std::move(result));
        }));
    };

    constexpr qsizetype slice = 16384;
    auto takeSlice = std::make_shared<std::function<void()>>();
    *takeSlice = [this, grouping, snapshot, group, self = std::weak_ptr(takeSlice)] {
        if (grouping != m_grouping)
            return; // outdated by another grouping or a reset
        if (m_groupingStale) {
            m_grouping = 0;
            groupNewMailbox();
            return;
        }
        const qsizetype from = static_cast<qsizetype>(snapshot->taken.size());
        const qsizetype to = std::min(from + slice, snapshot->emails.size());
        for (qsizetype i = from; i < to; ++i) {
            const EmailPtr &email = snapshot->emails.at(i);
            const email::Email::ReceivedDate &date = email->received();
            snapshot->taken.push_back(Taken{email, email->tags, date.valid, date.instant, date.weekday});
        }
        if (to < snapshot->emails.size())
            QMetaObject::invokeMethod(this, [next = self.lock()] { (*next)(); }, Qt::QueuedConnection);
        else
            group(snapshot);
    };
    (*takeSlice)();
}

void GroupedEmailModel::takeGrouping(quint64 grouping, Grouping &&result)
{
    if (grouping != m_grouping)
        return;
    m_grouping = 0;
    if (m_groupingStale || !m_source || refreshDay()) {
        groupNewMailbox();
        return;
    }
    beginResetModel();
    m_rows = std::move(result.rows);
    m_info = std::move(result.info);
    endResetModel();
    if (!m_rows.empty())
        Q_EMIT countChanged();
}

void GroupedEmailModel::rebuild()
{
    // A new mailbox still being grouped is grouped again, for the folder, search or day now chosen.
    if (m_grouping) {
        groupNewMailbox();
        return;
    }
    refreshDay();
    resetRows(false);
}

EmailPtr GroupedEmailModel::emailAt(int row) const
{
    return row >= 0 && row < count() ? m_rows.at(static_cast<std::size_t>(row)).email : nullptr;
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
    if (!m_source)
        return -1;
    const EmailPtr email = m_source->findById(id);
    if (!email)
        return -1;
    const auto it = m_info.find(email.get());
    return it != m_info.end() && it->second.listed ? rowOfListed(it->second) : -1;
}

QString GroupedEmailModel::idAt(int row) const
{
    const EmailPtr email = emailAt(row);
    return email ? email->id : QString();
}

} // namespace tovira::pages
