#include "EmailAdapter.h"

#include "BinaryReader.h"
#include "BinaryWriter.h"
#include "RecordFields.h"
#include "domain/email/Email.h"

namespace tovira::store {

using email::Attachment;
using email::Email;
using email::EmailPtr;

namespace {

// The levels an Email record takes in the reader's count: the record itself, its attachment list, and
// each attachment record when there is one.
int levelsOf(const Email &email)
{
    return email.hasAttachments() ? 3 : 2;
}

// A record decoded from JSON, with its longest chain of replies, is stored and read back whole: the
// record at level 1, its last reply at level 1 + MaxReplyDepth, and that one's attachments below it.
static_assert(1 + Email::MaxReplyDepth + 2 <= MaxValueNesting,
              "a reply chain kept by the JSON decoder must fit the box reader's nesting bound");

} // namespace

const std::type_info &EmailAdapter::valueType() const
{
    return typeid(EmailPtr);
}

void EmailAdapter::write(BinaryWriter &writer, const std::any &value) const
{
    const EmailPtr &email = std::any_cast<const EmailPtr &>(value);
    if (!email)
        throw BoxError(QStringLiteral("Cannot write an absent Email."));
    const Email &e = *email;
    // A stored record whose details are still in the file reads them here, from its live frame: a
    // record is always written whole.
    const email::EmailDetailsPtr details = e.details();
    const email::EmailDetails &d = *details;
    writer.writeByte(FieldCount);
    auto text = [&writer](int number, const QString &value) {
        writer.writeByte(quint8(number));
        writer.writeTextValue(value);
    };
    auto textList = [&writer](int number, const QStringList &value) {
        writer.writeByte(quint8(number));
        writer.writeTextListValue(value);
    };
    text(0, e.id);
    text(1, e.emailPreview);
    text(2, e.subject);
    text(3, d.deliveredTo);
    text(4, d.replyTo);
    text(5, e.receivedFrom);
    text(6, e.receivedDate);
    textList(7, d.googleLabels);
    text(8, d.textData);
    text(9, e.user);
    text(10, d.cc);
    text(11, d.bcc);
    // A list of records is a general list (type 10); each element names its own type.
    writer.writeByte(12);
    {
        BinaryWriter::Nesting list(writer);
        writer.writeByte(10);
        writer.writeUint32(quint32(d.attachments.size()));
        for (const Attachment &attachment : d.attachments)
            writer.writeRecordValue(std::any(attachment));
    }
    text(13, d.provider);
    text(14, e.senderName);
    text(15, d.textHtml);
    textList(16, e.tags);
    text(17, d.providerEmailId);
    text(18, d.threadId);
    writer.writeByte(19);
    if (const QString *id = std::get_if<QString>(&d.reply)) {
        writer.writeTextValue(*id);
    } else if (const EmailPtr *replied = std::get_if<EmailPtr>(&d.reply); replied && *replied) {
        // A chain of replies deeper than the reader reads is cut where the next message would not
        // fit: that message is named by its id instead, and the record stays readable.
        if (writer.depth() + levelsOf(**replied) <= MaxValueNesting)
            writer.writeRecordValue(std::any(*replied));
        else if (!(*replied)->id.isEmpty())
            writer.writeTextValue((*replied)->id);
        else
            writer.writeNone();
    } else {
        writer.writeNone();
    }
}

std::any EmailAdapter::read(BinaryReader &reader) const
{
    // An Email takes one level for itself and one for its attachment list, which the writer always
    // writes as a general list: a record too deep to have that list is refused, as writing it would be.
    if (reader.depth() >= MaxValueNesting)
        BinaryReader::nestedTooDeep();
    RecordFields<FieldCount> fields;
    fields.readFrom(reader);
    static constexpr const char *record = "Email";
    auto email = std::make_shared<Email>();
    Email &e = *email;
    email::EmailDetails d;
    e.id = fields.text(record, 0, "id");
    e.emailPreview = fields.text(record, 1, "emailPreview");
    e.subject = fields.text(record, 2, "subject");
    d.deliveredTo = fields.text(record, 3, "deliveredTo");
    d.replyTo = fields.text(record, 4, "replyTo");
    e.receivedFrom = fields.text(record, 5, "receivedFrom");
    e.receivedDate = fields.text(record, 6, "receivedDate");
    d.googleLabels = fields.textList(record, 7, "googleLabels");
    d.textData = fields.text(record, 8, "textData");
    e.user = fields.text(record, 9, "user");
    d.cc = fields.text(record, 10, "cc");
    d.bcc = fields.text(record, 11, "bcc");
    {
        BoxValue &attachments = fields.required(record, 12, "attachments");
        if (BoxList *list = attachments.get<BoxList>()) {
            d.attachments.reserve(qsizetype(list->size()));
            for (const BoxValue &element : *list) {
                const Attachment *attachment = element.recordAs<Attachment>();
                if (!attachment)
                    fields.fail(record, 12, "attachments", "is not a list of Attachment records");
                d.attachments.append(*attachment);
            }
        } else if (!RecordFields<FieldCount>::isEmptyList(attachments)) {
            fields.fail(record, 12, "attachments", "is not a list of Attachment records");
        }
    }
    d.provider = fields.text(record, 13, "provider");
    e.senderName = fields.text(record, 14, "senderName");
    d.textHtml = fields.text(record, 15, "textHtml");
    e.tags = fields.textList(record, 16, "tags");
    d.providerEmailId = fields.text(record, 17, "providerEmailId");
    d.threadId = fields.text(record, 18, "threadId");
    if (fields.present.test(19)) {
        BoxValue &reply = fields.values[19];
        if (QString *id = reply.get<QString>())
            d.reply = std::move(*id);
        else if (const EmailPtr *replied = reply.recordAs<EmailPtr>())
            d.reply = *replied;
        else if (!reply.isNone())
            fields.fail(record, 19, "reply", "is neither none, a text nor an Email");
    }
    e.setDetails(std::move(d));
    return email;
}

} // namespace tovira::store
