#include "EmailListModel.h"

namespace tovira::email {

int EmailListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant EmailListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Email &email = *m_emails.at(index.row());
    switch (role) {
    case IdRole:
        return email.id;
    case SubjectRole:
        return email.subject;
    case EmailPreviewRole:
        return email.emailPreview;
    case ReceivedFromRole:
        return email.receivedFrom;
    case SenderNameRole:
        return email.senderName;
    case ReceivedDateRole:
        return email.receivedDate;
    case TagsRole:
        return email.tags;
    case HasAttachmentsRole:
        return !email.attachments.isEmpty();
    default:
        return {};
    }
}

QHash<int, QByteArray> EmailListModel::roleNames() const
{
    return {
        {IdRole, "emailId"},
        {SubjectRole, "subject"},
        {EmailPreviewRole, "emailPreview"},
        {ReceivedFromRole, "receivedFrom"},
        {SenderNameRole, "senderName"},
        {ReceivedDateRole, "receivedDate"},
        {TagsRole, "tags"},
        {HasAttachmentsRole, "hasAttachments"},
    };
}

EmailPtr EmailListModel::findById(const QString &id) const
{
    for (const EmailPtr &email : m_emails) {
        if (email->id == id)
            return email;
    }
    return nullptr;
}

void EmailListModel::countIds(const QList<EmailPtr> &emails)
{
    for (const EmailPtr &email : emails)
        ++m_idCounts[email->id];
}

void EmailListModel::replaceAll(QList<EmailPtr> emails)
{
    beginResetModel();
    m_emails = std::move(emails);
    m_idCounts.clear();
    countIds(m_emails);
    endResetModel();
    Q_EMIT countChanged();
    Q_EMIT changed();
}

void EmailListModel::append(const QList<EmailPtr> &emails)
{
    if (emails.isEmpty())
        return;
    beginInsertRows({}, count(), count() + static_cast<int>(emails.size()) - 1);
    m_emails.append(emails);
    countIds(emails);
    endInsertRows();
    Q_EMIT countChanged();
    Q_EMIT changed();
}

int EmailListModel::removeById(const QString &id)
{
    int removed = 0;
    for (int row = count() - 1; row >= 0; --row) {
        if (m_emails.at(row)->id != id)
            continue;
        beginRemoveRows({}, row, row);
        m_emails.removeAt(row);
        endRemoveRows();
        ++removed;
    }
    if (removed) {
        m_idCounts.remove(id);
        Q_EMIT countChanged();
        Q_EMIT changed();
    }
    return removed;
}

void EmailListModel::notifyChanged()
{
    if (count() > 0)
        Q_EMIT dataChanged(index(0), index(count() - 1));
    Q_EMIT changed();
}

} // namespace tovira::email
