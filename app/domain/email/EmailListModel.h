#pragma once

#include "Email.h"

#include <QAbstractListModel>
#include <QQmlEngine>

namespace tovira::email {

// The mailbox as an observable list: the shared Email records in the order they were added. A change
// inside a record (its tags) does not announce itself; whoever changes one calls `notifyChanged`.
class EmailListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The mailbox list belongs to the mail service")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole,
        SubjectRole,
        EmailPreviewRole,
        ReceivedFromRole,
        SenderNameRole,
        ReceivedDateRole,
        TagsRole,
        HasAttachmentsRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(m_emails.size()); }
    const QList<EmailPtr> &emails() const { return m_emails; }
    EmailPtr at(int row) const { return m_emails.value(row); }
    // The first record with this id, or null.
    EmailPtr findById(const QString &id) const;
    // Constant time, for checking large batches against a large mailbox.
    bool containsId(const QString &id) const { return m_idCounts.contains(id); }

    void replaceAll(QList<EmailPtr> emails);
    void append(const QList<EmailPtr> &emails);
    // Removes every record with this id; returns how many went.
    int removeById(const QString &id);
    // Records changed in place: every row is refreshed and `changed` is emitted.
    void notifyChanged();

Q_SIGNALS:
    void countChanged();
    // Any change of the list or of a record in it; views that regroup listen to this one.
    void changed();

private:
    void countIds(const QList<EmailPtr> &emails);

    QList<EmailPtr> m_emails;
    QHash<QString, int> m_idCounts;
};

} // namespace tovira::email
