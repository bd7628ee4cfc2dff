#pragma once

#include "Attachment.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <utility>
#include <variant>

namespace tovira::store {
class EmailBox;
}

namespace tovira::search {
struct FoldedFields;
}

namespace tovira::email {

struct Email;
using EmailPtr = std::shared_ptr<Email>;

// The message one message answers: nothing, the answered message's id, or the message itself.
using Reply = std::variant<std::monostate, QString, EmailPtr>;

// Ordered key/value pairs; the order of keys is part of the form.
using OrderedJson = QList<std::pair<QString, QVariant>>;

// A message. Records are shared by pointer: the local store's index and the mailbox hold the same
// instances, so a change made through one is seen by the other. There is no value equality.
struct Email
{
    QString id;
    QString emailPreview;
    QString subject;
    QString deliveredTo;
    QString replyTo;
    QString receivedFrom;
    QString receivedDate;
    QStringList googleLabels;
    QString textData;
    QString user = defaultUserId();
    QString cc;
    QString bcc;
    QList<Attachment> attachments;
    QString provider;
    QString senderName;
    QString textHtml;
    QStringList tags;
    QString providerEmailId;
    QString threadId;
    Reply reply;

    // Link to the store that holds the record, set by the store when it saves or loads it.
    tovira::store::EmailBox *box = nullptr;
    QString boxKey;

    // `receivedDate` read as a date: kept with the text it was read from, and read again when that
    // text changes. It is no field of the record: it is neither stored nor sent.
    struct ReceivedDate
    {
        QString text;
        QDateTime dateTime; // invalid when the text is no date
        qint64 instant = 0; // milliseconds since the epoch
        int weekday = 0;    // 1 Monday to 7 Sunday, as written (a UTC text: in UTC)
        bool parsed = false;
    };
    mutable ReceivedDate parsedReceivedDate;

    // The parsed `receivedDate`. Parsing a date, and turning a local one into an instant, costs a few
    // microseconds; the list sorts and groups every message by it, so it is read once per text. The
    // box's reader does it for the stored records on its worker thread.
    const ReceivedDate &received() const;

    // The sender, subject and preview as search compares them (search::foldedFields): folded when a
    // search first reads the record, and folded again when one of those texts changes. Like the
    // parsed date, it is no field of the record.
    mutable std::shared_ptr<const search::FoldedFields> foldedFields;

    static QString defaultUserId() { return QStringLiteral("defaultUserId"); }

    // The longest chain of answered messages a record keeps (the reply, its reply, ...). The local
    // store reads records nested no deeper, so a longer chain is cut where it is decoded: the last
    // message kept names the next one by its id.
    static constexpr int MaxReplyDepth = 61;

    // Throws RecordError naming the key when a value has the wrong type, a body is badly encoded, or
    // the id is not valid Unicode (a lone surrogate, which UTF-8 cannot carry).
    static EmailPtr fromJson(const QJsonObject &json);
    // The message that means "no message open".
    static EmailPtr empty();
    // Keys in the fixed order; "attachments" holds QList<Attachment>, "reply" holds the Reply.
    OrderedJson toJson() const;

    bool hasTag(const QString &tag) const { return tags.contains(tag); }
    bool isInBox() const { return box != nullptr; }
};

} // namespace tovira::email

Q_DECLARE_METATYPE(tovira::email::Reply)
Q_DECLARE_METATYPE(tovira::email::EmailPtr)
