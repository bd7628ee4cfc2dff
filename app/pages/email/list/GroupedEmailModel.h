#pragma once

#include "domain/email/EmailListModel.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QPointer>
#include <QQmlEngine>

#include <unordered_map>

namespace tovira::pages {

// The message list of one folder: the mailbox's messages that carry the folder's tag, one row each,
// in day groups (the `group` role is the section) ordered newest first. Rebuilt whenever the mailbox
// or the folder changes; only visible rows are ever created by the view.
class GroupedEmailModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovira::email::EmailListModel *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int folder READ folder WRITE setFolder NOTIFY folderChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole,
        SubjectRole,
        EmailPreviewRole,
        ReceivedFromRole,
        TimeTextRole,
        TagsRole,
        HasAttachmentsRole,
        GroupRole,
        IsTrashedRole,
        IsPinnedRole,
    };
    Q_ENUM(Role)

    explicit GroupedEmailModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    email::EmailListModel *source() const { return m_source; }
    void setSource(email::EmailListModel *source);
    int folder() const { return m_folder; }
    void setFolder(int folder);
    int count() const { return static_cast<int>(m_rows.size()); }

    // Fixes "now" for tests; an invalid value means the clock.
    void setNow(const QDateTime &now);
    Q_INVOKABLE void rebuild();

    email::EmailPtr emailAt(int row) const;
    QString groupAt(int row) const;

Q_SIGNALS:
    void sourceChanged();
    void folderChanged();
    void countChanged();

private:
    struct Row
    {
        email::EmailPtr email;
        int groupPosition;
        qint64 instant;
        QString group;
    };
    struct CachedDate
    {
        QString text;
        QDateTime parsed;
    };
    const QDateTime &parsedDate(const email::Email &email) const;

    QPointer<email::EmailListModel> m_source;
    int m_folder = 0;
    QDateTime m_now;
    std::vector<Row> m_rows;
    mutable std::unordered_map<const email::Email *, CachedDate> m_dates;
};

} // namespace tovira::pages
