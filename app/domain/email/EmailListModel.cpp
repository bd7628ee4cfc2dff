#include "EmailListModel.h"

#include <algorithm>

namespace tovira::email {

int EmailListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : count();
}

QVariant EmailListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return EmailRoles::data(*m_emails.at(index.row()), role);
}

QHash<int, QByteArray> EmailListModel::roleNames() const
{
    return EmailRoles::names();
}

// Records the rows from `from` on in both lookups; the first record of an id keeps the id.
void EmailListModel::reindexFrom(qsizetype from)
{
    for (qsizetype row = from; row < m_emails.size(); ++row) {
        const EmailPtr &email = m_emails.at(row);
        m_rowOf.insert(email.get(), static_cast<int>(row));
        EmailPtr &first = m_firstById[email->id];
        if (!first)
            first = email;
    }
}

void EmailListModel::replaceAll(QList<EmailPtr> emails)
{
    beginResetModel();
    m_emails = std::move(emails);
    m_firstById.clear();
    m_rowOf.clear();
    m_firstById.reserve(m_emails.size());
    m_rowOf.reserve(m_emails.size());
    reindexFrom(0);
    endResetModel();
    Q_EMIT countChanged();
    Q_EMIT changed();
}

void EmailListModel::append(const QList<EmailPtr> &emails)
{
    if (emails.isEmpty())
        return;
    const qsizetype first = m_emails.size();
    beginInsertRows({}, count(), count() + static_cast<int>(emails.size()) - 1);
    m_emails.append(emails);
    reindexFrom(first);
    endInsertRows();
    Q_EMIT countChanged();
    Q_EMIT changed();
}

int EmailListModel::removeById(const QString &id)
{
    if (!m_firstById.contains(id))
        return 0;
    int removed = 0;
    int lowest = count();
    for (int row = count() - 1; row >= 0; --row) {
        if (m_emails.at(row)->id != id)
            continue;
        beginRemoveRows({}, row, row);
        m_rowOf.remove(m_emails.at(row).get());
        m_emails.removeAt(row);
        endRemoveRows();
        lowest = row;
        ++removed;
    }
    m_firstById.remove(id);
    reindexFrom(lowest);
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
    // `std::unique` drops only neighbouring repeats, hence the sort: 4, 1, 4 becomes 1, 4.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const int row : std::as_const(rows))
        Q_EMIT dataChanged(index(row), index(row));
    Q_EMIT changed();
}

void EmailListModel::notifyChanged()
{
    if (count() > 0)
        Q_EMIT dataChanged(index(0), index(count() - 1));
    Q_EMIT changed();
}

} // namespace tovira::email
