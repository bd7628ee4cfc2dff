#pragma once

#include "EmailFields.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QVariant>

namespace tovira::email {

// The roles of a message row, shared by every list of messages (the mailbox and the message list of
// a folder). The roles of record fields take their names from the field table and their numbers from
// the field numbers; the others are worked out from the record, or (the day group) from the list.
class EmailRoles
{
    Q_GADGET

public:
    enum Role {
        IdRole = Qt::UserRole + fields::id.number,
        EmailPreviewRole = Qt::UserRole + fields::emailPreview.number,
        SubjectRole = Qt::UserRole + fields::subject.number,
        ReceivedFromRole = Qt::UserRole + fields::receivedFrom.number,
        ReceivedDateRole = Qt::UserRole + fields::receivedDate.number,
        SenderNameRole = Qt::UserRole + fields::senderName.number,
        TagsRole = Qt::UserRole + fields::tags.number,
        // Worked out from the record.
        HasAttachmentsRole = Qt::UserRole + fields::count,
        TimeTextRole,
        IsTrashedRole,
        IsPinnedRole,
        // The day group a row is listed under; only a list that groups answers it.
        GroupRole,
    };
    Q_ENUM(Role)

    static QHash<int, QByteArray> names();
    // The value of every role but GroupRole; an invalid QVariant for any other role. Reads only what
    // the list shows, never the record's details.
    static QVariant data(const Email &email, int role);
};

} // namespace tovira::email
