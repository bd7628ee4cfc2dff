#include "EmailListModel.h"

#include "MailTags.h"
#include "utils/Prefault.h"

#include <QElapsedTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace tovira::email {

int EmailListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant EmailListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return EmailRoles::data(*m_list.emails.at(index.row()), role);
}

QHash<int, QByteArray> EmailListModel::roleNames() const
{
    return EmailRoles::names();
}

quint16 EmailListModel::tagBit(QStringView tag)
{
    static const std::pair<const QString *, quint16> bits[] = {
        {&tag::Inbox, InboxBit}, {&tag::Sent, SentBit},     {&tag::Draft, DraftBit},   {&tag::Spam, SpamBit},
        {&tag::Trash, TrashBit}, {&tag::Pinned, PinnedBit}, {&tag::Unread, UnreadBit},
    };
    for (const auto &[name, bit] : bits) {
        if (tag == *name)
            return bit;
    }
    return 0;
}

namespace {

// Asks the memory for what is at `address` ahead of its use (a hint: compilers without one skip it).
inline void prefetch(const void *address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    Q_UNUSED(address);
#endif
}

} // namespace

EmailListModel::Facts EmailListModel::Facts::of(const Email &email, quint32 sequence)
{
    Facts facts;
    facts.sequence = sequence;
    for (const QString &tag : email.tags)
        facts.tags |= tagBit(tag);
    const Email::ReceivedDate &date = email.received();
    if (date.valid) {
        facts.instant = date.instant;
        facts.weekday = static_cast<quint8>(date.weekday);
    }
    return facts;
}

void EmailListModel::giveSequencesFrom(qsizetype from)
{
    m_facts.resize(static_cast<std::size_t>(from));
    if (const auto rows = static_cast<std::size_t>(m_list.emails.size()); m_facts.capacity() < rows) {
        m_facts.reserve(rows);
        utils::prefault(m_facts.data(), rows * sizeof(Facts)); // 2.4 MB at 100,000 rows
    }
    for (qsizetype row = from; row < m_list.emails.size(); ++row) {
        Facts facts;
        facts.sequence = m_nextSequence++;
        m_facts.push_back(facts);
    }
}

void EmailListModel::arrivedFrom(qsizetype from)
{
    const bool allRead = factsReady();
    giveSequencesFrom(from);
    if (allRead)
        readFacts(m_facts.size());
}

void EmailListModel::readFacts(std::size_t rows)
{
    // The records lie all over the heap, as for the lookups: each record is asked for some rows
    // ahead, and its tags' list half as far ahead, so that the memory's waits overlap.
    constexpr std::size_t Ahead = 16;
    const std::size_t end = std::min(m_facts.size(), m_factsRead + rows);
    const auto record = [this](std::size_t row) { return m_list.emails.at(static_cast<qsizetype>(row)).get(); };
    for (; m_factsRead < end; ++m_factsRead) {
        if (m_factsRead + Ahead < end) {
            // The whole record: its tags and its parsed date lie in different lines of it.
            const char *ahead = reinterpret_cast<const char *>(record(m_factsRead + Ahead));
            for (std::size_t line = 0; line < sizeof(Email); line += 64)
                prefetch(ahead + line);
        }
        if (m_factsRead + Ahead / 2 < end)
            prefetch(record(m_factsRead + Ahead / 2)->tags.constData());
        Facts &facts = m_facts[m_factsRead];
        facts = Facts::of(*record(m_factsRead), facts.sequence);
    }
}

void EmailListModel::readFactsLater()
{
    if (m_readingLater)
        return;
    m_readingLater = true;
    if (!m_factsHold)
        m_factsHold.emplace();
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_readingLater = false;
            // Slices until this turn has taken its share: the event loop's other work (a frame, the
            // unread counts' and the search index's own slices) runs between two turns, so a turn
            // that reads little makes the whole reading wait on all of it.
            QElapsedTimer clock;
            clock.start();
            std::size_t left = m_factsPerTurn;
            do {
                const std::size_t rows = std::min(FactsSlice, left);
                readFacts(rows);
                left -= rows;
            } while (!factsReady() && left > 0 && clock.elapsed() < FactsTurnMs);
            if (!factsReady()) {
                readFactsLater();
            } else {
                Q_EMIT factsCompleted(); // (the lists' grouping, which holds the slices on its own)
                m_factsHold.reset();
            }
        },
        Qt::QueuedConnection);
}

void EmailListModel::Contents::indexFrom(qsizetype from)
{
    indexRowsFrom(from);
    indexIdsFrom(from);
}

void EmailListModel::Contents::indexRowsFrom(qsizetype from)
{
    for (qsizetype row = from; row < emails.size(); ++row)
        rowOf.insert(emails.at(row).get(), static_cast<int>(row));
}

void EmailListModel::Contents::indexIdsFrom(qsizetype from)
{
    // The records and their ids lie all over the heap: each is asked for some rows ahead, so that
    // the memory's waits overlap instead of following one another.
    constexpr qsizetype Ahead = 16;
    const qsizetype size = emails.size();
    for (qsizetype row = from; row < std::min(size, from + Ahead); ++row)
        prefetch(emails.at(row).get());
    for (qsizetype row = from; row < size; ++row) {
        if (row + Ahead < size)
            prefetch(emails.at(row + Ahead).get());
        if (row + Ahead / 2 < size)
            prefetch(emails.at(row + Ahead / 2)->id.constData());
        const EmailPtr &email = emails.at(row);
        EmailPtr &first = firstById[email->id];
        if (!first)
            first = email;
    }
}

EmailListModel::Contents EmailListModel::Contents::of(QList<EmailPtr> emails)
{
    Contents contents{std::move(emails), {}, {}};
    contents.firstById.reserve(contents.emails.size());
    contents.rowOf.reserve(contents.emails.size());
    // The two lookups share nothing: a large list has its ids looked up on a second thread meanwhile
    // (a whole mailbox at start-up, where this is the time between the box and the first rows).
    if (contents.emails.size() < 4096) {
        contents.indexFrom(0);
        return contents;
    }
    QFuture<void> ids = QtConcurrent::run([&contents] { contents.indexIdsFrom(0); });
    contents.indexRowsFrom(0);
    ids.waitForFinished();
    return contents;
}

void EmailListModel::replaceAllIndexingMeanwhile(QList<EmailPtr> emails)
{
    replaceWith(Contents{std::move(emails), {}, {}});
    // The workers start after this turn: their allocations and first touches of memory would slow
    // this turn's own (the page faults of both wait on the same lock).
    m_lookupsAwaited = true;
    const quint64 revision = m_revision;
    QMetaObject::invokeMethod(
        this,
        [this, revision] {
            if (!m_lookupsAwaited || m_revision != revision)
                return; // taken already, or the list was replaced
            m_lookupsAwaited = false;
            // The workers read the records' ids, which no one changes, from their own copy of the list.
            m_lookupsBuilt = QtConcurrent::run([emails = m_list.emails] { return Contents::of(emails); });
        },
        Qt::QueuedConnection);
}

const EmailListModel::Contents &EmailListModel::lookups() const
{
    if (m_lookupsAwaited) {
        m_lookupsAwaited = false;
        m_list.indexFrom(0);
    }
    if (m_lookupsBuilt.isValid()) {
        Contents built = m_lookupsBuilt.takeResult();
        m_lookupsBuilt = {};
        m_list.firstById = std::move(built.firstById);
        m_list.rowOf = std::move(built.rowOf);
    }
    return m_list;
}

void EmailListModel::replaceWith(Contents contents)
{
    beginResetModel();
    // A list still being indexed is dropped, its workers' result with it.
    m_lookupsBuilt = {};
    m_lookupsAwaited = false;
    m_list = std::move(contents);
    m_facts.clear();
    m_factsRead = 0;
    m_nextSequence = 0;
    giveSequencesFrom(0);
    // A large list is read on later turns, this one being the hand-over's.
    if (m_facts.size() <= FactsSlice) {
        readFacts(m_facts.size());
        m_factsHold.reset(); // the reading of a list before it, if any, is over
    } else {
        readFactsLater();
    }
    ++m_revision;
    endResetModel();
    Q_EMIT countChanged();
    Q_EMIT changed();
}

void EmailListModel::append(const QList<EmailPtr> &emails)
{
    if (emails.isEmpty())
        return;
    lookups(); // complete before rows are added to them
    const qsizetype first = m_list.emails.size();
    beginInsertRows({}, count(), count() + static_cast<int>(emails.size()) - 1);
    m_list.emails.append(emails);
    m_list.indexFrom(first);
    arrivedFrom(first);
    ++m_revision;
    endInsertRows();
    Q_EMIT countChanged();
    Q_EMIT changed();
}

int EmailListModel::removeById(const QString &id)
{
    const EmailPtr first = findById(id);
    if (!first)
        return 0;
    // The first record of the id is where the search starts; later rows may repeat the id.
    const int lowest = std::max(0, rowOf(first.get()));
    int removed = 0;
    for (int row = count() - 1; row >= lowest; --row) {
        if (m_list.emails.at(row)->id != id)
            continue;
        beginRemoveRows({}, row, row);
        m_list.rowOf.remove(m_list.emails.at(row).get());
        m_list.emails.removeAt(row);
        m_facts.erase(m_facts.begin() + row);
        if (static_cast<std::size_t>(row) < m_factsRead)
            --m_factsRead;
        ++m_revision;
        endRemoveRows();
        ++removed;
    }
    m_list.firstById.remove(id);
    m_list.indexFrom(lowest);
    Q_EMIT countChanged();
    Q_EMIT changed();
    return removed;
}

void EmailListModel::notifyChanged(const QList<EmailPtr> &emails)
{
    QList<int> rows;
    rows.reserve(emails.size());
    for (const EmailPtr &email : emails) {
        if (const int row = rowOf(email.get()); row >= 0)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const int row : std::as_const(rows)) {
        if (static_cast<std::size_t>(row) >= m_factsRead)
            break; // read when the reading gets there
        Facts &facts = m_facts[static_cast<std::size_t>(row)];
        facts = Facts::of(*m_list.emails.at(row), facts.sequence);
    }
    for (const int row : std::as_const(rows))
        Q_EMIT dataChanged(index(row), index(row));
    Q_EMIT changed();
}

void EmailListModel::notifyChanged()
{
    for (std::size_t row = 0; row < m_factsRead; ++row)
        m_facts[row] = Facts::of(*m_list.emails.at(static_cast<qsizetype>(row)), m_facts[row].sequence);
    if (count() > 0)
        Q_EMIT dataChanged(index(0), index(count() - 1));
    Q_EMIT changed();
}

} // namespace tovira::email
