#include "GroupedEmailModel.h"

#include "EmailGroups.h"
#include "domain/email/MailTags.h"
#include "domain/email/SelectedEmailMenu.h"
#include "utils/TimeFormatter.h"

#include <algorithm>
#include <limits>

namespace tovira::pages {

using email::EmailPtr;

GroupedEmailModel::GroupedEmailModel(QObject *parent) : QAbstractListModel(parent) {}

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
    switch (role) {
    case IdRole:
        return email.id;
    case SubjectRole:
        return email.subject;
    case EmailPreviewRole:
        return email.emailPreview;
    case ReceivedFromRole:
        return email.receivedFrom;
    case TimeTextRole:
        return utils::TimeFormatter::formatUTCAsLocalTimeWithAmPm(parsedDate(email));
    case TagsRole:
        return email.tags;
    case HasAttachmentsRole:
        return !email.attachments.isEmpty();
    case GroupRole:
        return row.group;
    case IsTrashedRole:
        return email.hasTag(email::tag::Trash);
    case IsPinnedRole:
        return email.hasTag(email::tag::Pinned);
    default:
        return {};
    }
}

QHash<int, QByteArray> GroupedEmailModel::roleNames() const
{
    return {
        {IdRole, "emailId"},         {SubjectRole, "subject"},   {EmailPreviewRole, "emailPreview"},
        {ReceivedFromRole, "receivedFrom"}, {TimeTextRole, "timeText"}, {TagsRole, "tags"},
        {HasAttachmentsRole, "hasAttachments"}, {GroupRole, "group"}, {IsTrashedRole, "isTrashed"},
        {IsPinnedRole, "isPinned"},
    };
}

void GroupedEmailModel::setSource(email::EmailListModel *source)
{
    if (source == m_source)
        return;
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source)
        connect(m_source, &email::EmailListModel::changed, this, &GroupedEmailModel::rebuild);
    m_dates.clear();
    Q_EMIT sourceChanged();
    rebuild();
}

void GroupedEmailModel::setFolder(int folder)
{
    if (folder == m_folder)
        return;
    m_folder = folder;
    Q_EMIT folderChanged();
    rebuild();
}

void GroupedEmailModel::setNow(const QDateTime &now)
{
    m_now = now;
    rebuild();
}

const QDateTime &GroupedEmailModel::parsedDate(const email::Email &email) const
{
    CachedDate &cached = m_dates[&email];
    if (cached.text != email.receivedDate || (cached.text.isEmpty() && !cached.parsed.isValid())) {
        cached.text = email.receivedDate;
        cached.parsed = utils::parseReceivedDate(email.receivedDate);
    }
    return cached.parsed;
}

void GroupedEmailModel::rebuild()
{
    const QDateTime now = m_now.isValid() ? m_now : QDateTime::currentDateTime();
    const QStringList order = EmailGroups::getOrderedGroups(now);
    const EmailGroups::DayBoundaries boundaries(now);
    const QString folderTag = email::folderTag(static_cast<email::SelectedEmailMenu>(m_folder));

    std::vector<Row> rows;
    if (m_source) {
        const auto &emails = m_source->emails();
        rows.reserve(static_cast<std::size_t>(emails.size()));
        for (const EmailPtr &email : emails) {
            if (!email->hasTag(folderTag))
                continue;
            const QDateTime &date = parsedDate(*email);
            const bool pinned = email->hasTag(email::tag::Pinned) && email->hasTag(email::tag::Inbox);
            QString group = pinned ? EmailGroups::Pinned : boundaries.groupOf(date);
            const qsizetype position = order.indexOf(group);
            rows.push_back({email, position < 0 ? int(order.size()) : int(position),
                            date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(),
                            std::move(group)});
        }
        // Forget cached dates of records that left the mailbox.
        if (m_dates.size() > static_cast<std::size_t>(emails.size()) * 2 + 64) {
            std::unordered_map<const email::Email *, CachedDate> kept;
            for (const EmailPtr &email : emails) {
                if (auto it = m_dates.find(email.get()); it != m_dates.end())
                    kept.emplace(it->first, std::move(it->second));
            }
            m_dates = std::move(kept);
        }
    }
    // Stable, so messages of the same instant keep their mailbox order from one rebuild to the next.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        if (a.groupPosition != b.groupPosition)
            return a.groupPosition < b.groupPosition;
        return a.instant > b.instant;
    });

    // Most notifications (opening a message, a change that leaves the order alone) keep every row
    // where it was: the rows are then refreshed in place, so the view keeps its delegates, its
    // hover and its scroll position instead of building everything again.
    const bool sameRows = rows.size() == m_rows.size() &&
                          std::equal(rows.begin(), rows.end(), m_rows.begin(), [](const Row &a, const Row &b) {
                              return a.email == b.email && a.group == b.group;
                          });
    if (sameRows) {
        m_rows = std::move(rows);
        if (!m_rows.empty())
            Q_EMIT dataChanged(index(0), index(count() - 1));
        return;
    }

    const int before = count();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (before != count())
        Q_EMIT countChanged();
}

EmailPtr GroupedEmailModel::emailAt(int row) const
{
    return row >= 0 && row < count() ? m_rows.at(static_cast<std::size_t>(row)).email : nullptr;
}

QString GroupedEmailModel::groupAt(int row) const
{
    return row >= 0 && row < count() ? m_rows.at(static_cast<std::size_t>(row)).group : QString();
}

} // namespace tovira::pages
