#pragma once

#include "Attachment.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <functional>
#include <mutex>
#include <utility>
#include <variant>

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

// The parts of a message that the list never shows. A record read from the local store leaves them in
// the file and reads them back (one positioned read of its frame) when they are used.
struct EmailDetails
{
    QString deliveredTo;
    QString replyTo;
    QStringList googleLabels;
    QString textData;
    QString cc;
    QString bcc;
    QList<Attachment> attachments;
    QString provider;
    QString textHtml;
    QString providerEmailId;
    QString threadId;
    Reply reply;
};
using EmailDetailsPtr = std::shared_ptr<const EmailDetails>;

// Where the details of a stored record are read from: a read-only handle on the store's file. Reads
// run under Email::detailsMutex(), which the store also holds while it moves frames.
class EmailDetailsSource
{
public:
    virtual ~EmailDetailsSource() = default;
    // The details of the record `id` whose frame lies at `offset`, `length` bytes long. Throws
    // BoxError when the frame cannot be read, its checksum is wrong or it holds another record.
    virtual EmailDetailsPtr readDetails(const QString &id, qint64 offset, quint32 length) const = 0;
};

// A message. Records are shared by pointer: the local store's index and the mailbox hold the same
// instances, so a change made through one is seen by the other. There is no value equality.
//
// The fields the list shows are members; the others (EmailDetails) are behind accessors. A record
// made in memory holds them; a record of the local store reads them from its file on first use and
// keeps them only while someone holds them (details()), or for good once they were changed here.
struct Email
{
    QString id;
    QString receivedFrom;
    QString user = defaultUserId();
    QString senderName;
    QStringList tags;

    // The texts of the list that each message has of its own (the sender, the user and the id repeat
    // or are shared with the store's key) are kept in one compact block, read through these.
    QString emailPreview() const { return packedText(0); }
    QString subject() const { return packedText(1); }
    QString receivedDate() const;
    void setEmailPreview(const QString &value) { setPackedText(0, value); }
    void setSubject(const QString &value) { setPackedText(1, value); }
    void setReceivedDate(const QString &value);
    // The three at once, in one block.
    void setListTexts(const QString &preview, const QString &subject, const QString &receivedDate);
    // The same from texts in strict UTF-8, as the box stores them (the box's reader sets them so): the
    // block is made of their bytes, and a date in the backend's own form is read from its bytes
    // without a text being made of it.
    void setListTextsFromUtf8(QByteArrayView preview, QByteArrayView subject, QByteArrayView receivedDate);
    // The block itself: a changed text gives a block of another data, so whoever keeps something
    // made from the texts (search's folded fields) knows when to make it again.
    const QByteArray &packedTexts() const { return m_texts; }

    // The details, complete. Throws BoxError when a stored record's frame cannot be read back.
    EmailDetailsPtr details() const;

    const QString deliveredTo() const { return details()->deliveredTo; }
    const QString replyTo() const { return details()->replyTo; }
    const QStringList googleLabels() const { return details()->googleLabels; }
    const QString textData() const { return details()->textData; }
    const QString cc() const { return details()->cc; }
    const QString bcc() const { return details()->bcc; }
    const QList<Attachment> attachments() const { return details()->attachments; }
    const QString provider() const { return details()->provider; }
    const QString textHtml() const { return details()->textHtml; }
    const QString providerEmailId() const { return details()->providerEmailId; }
    const QString threadId() const { return details()->threadId; }
    const Reply reply() const { return details()->reply; }
    // Known without reading the details.
    bool hasAttachments() const { return m_hasAttachments; }

    void setDeliveredTo(QString value);
    void setReplyTo(QString value);
    void setGoogleLabels(QStringList value);
    void setTextData(QString value);
    void setCc(QString value);
    void setBcc(QString value);
    void setAttachments(QList<Attachment> value);
    void setProvider(QString value);
    void setTextHtml(QString value);
    void setProviderEmailId(QString value);
    void setThreadId(QString value);
    void setReply(Reply value);
    // Replaces all details at once.
    void setDetails(EmailDetails details);

    // The store's side. The record's details are those of the frame at `offset` (`length` bytes) that
    // `source` reads: they are read from there when next used. Details changed here since `written`
    // was taken (the details the frame was encoded from; null: the frame was read, not written) stay
    // in memory.
    void keepDetailsIn(std::shared_ptr<const EmailDetailsSource> source, qint64 offset, quint32 length,
                       const EmailDetails *written = nullptr);
    // The record's frame now lies there (compaction copied it into a new file).
    void moveFrame(std::shared_ptr<const EmailDetailsSource> source, qint64 offset, quint32 length);
    // The record was read from a frame without its details (`hasAttachments` is what the frame says):
    // they stay there, and keepDetailsIn says where before anyone reads them. Until then, reading them
    // is an error, never an empty body.
    void leaveDetailsInFrame(bool hasAttachments);
    bool detailsInMemory() const;
    // Guards the details of every record: the list's thread and the search index's worker both read
    // them.
    static std::recursive_mutex &detailsMutex();

    // Which open box holds the record as a live value, set by that box when it saves or loads the
    // record (0: none). An opaque number the box compares with its own: it names the box, and nothing
    // can reach the box through it.
    quint64 boxToken = 0;

    // `receivedDate` read as a date: read when the text is set. It is no field of the record: it is
    // neither stored nor sent.
    struct ReceivedDate
    {
        qint64 instant = 0; // milliseconds since the epoch
        quint8 weekday = 0; // 1 Monday to 7 Sunday, as written (a UTC text: in UTC)
        bool valid = false; // false when the text is no date
        bool utc = false;   // written in UTC or with an offset (else: local time)
        bool parsed = false;

        // The date as parseReceivedDate reads the text (invalid when it is no date).
        QDateTime dateTime() const;
    };

    // The parsed `receivedDate`. Parsing a date, and turning a local one into an instant, costs a few
    // microseconds; the list sorts and groups every message by it, so it is read once per text. The
    // box's reader does it for the stored records on its worker thread.
    const ReceivedDate &received() const;
    // Whether the date was read already (the box's reader reads it on its worker thread).
    bool receivedDateParsed() const { return m_received.parsed; }
    // What a text reads as (utils::parseReceivedDate).
    static ReceivedDate parsedDate(const QString &text);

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

private:
    void editDetails(const std::function<void(EmailDetails &)> &edit);
    QString packedText(int which) const;
    void setPackedText(int which, const QString &value);

    // The preview, subject and received date, one after the other: in UTF-8 (about half the size of
    // UTF-16 for most mail, one allocation instead of three), or in UTF-16 when one of them holds a
    // lone surrogate, which UTF-8 cannot carry. m_textEnd[i] is where text i ends, in bytes.
    QByteArray m_texts;
    quint32 m_textEnd[2] = {0, 0};
    bool m_textsWide = false;
    // The date is the backend's own form of its instant ("2026-11-25T12:44:00.000Z"), so the block
    // leaves it out and it is written again from the instant when read.
    bool m_dateFromInstant = false;
    // The date the text reads as; set with the text, and the source of the text when it is left out.
    mutable ReceivedDate m_received;

    // In memory: always for a record made here, and for a stored one whose details changed since
    // they were read. Else, the details last read, while anyone holds them.
    mutable EmailDetailsPtr m_details;
    mutable std::weak_ptr<const EmailDetails> m_read;
    std::shared_ptr<const EmailDetailsSource> m_source;
    qint64 m_offset = -1;
    quint32 m_length = 0;
    bool m_hasAttachments = false;
    bool m_detailsInFrame = false; // read without its details, and not yet told where they are
};

} // namespace tovira::email

Q_DECLARE_METATYPE(tovira::email::Reply)
Q_DECLARE_METATYPE(tovira::email::EmailPtr)
