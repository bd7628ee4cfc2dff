#include "EmailAdapter.h"

#include "BinaryReader.h"
#include "BinaryWriter.h"
#include "RecordFields.h"
#include "domain/email/Email.h"

#include <bitset>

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

namespace {

// How much of an Email payload is built: all of it; what the mailbox list shows (the rest is checked
// and passed over, and stays in the frame); or nothing (all of it checked and passed over).
enum class Build { Whole, Summary, Nothing };

// The fields the list does not show: passed over when only the summary is built.
constexpr std::bitset<EmailAdapter::FieldCount> detailFields()
{
    std::bitset<EmailAdapter::FieldCount> fields;
    for (int number : {3, 4, 7, 8, 10, 11, 12, 13, 15, 17, 18, 19})
        fields.set(std::size_t(number));
    return fields;
}

EmailPtr readEmail(BinaryReader &reader, Build build)
{
    // An Email takes one level for itself and one for its attachment list, which the writer always
    // writes as a general list: a record too deep to have that list is refused, as writing it would be.
    if (reader.depth() >= MaxValueNesting)
        BinaryReader::nestedTooDeep();
    using Fields = RecordFields<EmailAdapter::FieldCount>;
    Fields fields;
    using FieldSet = std::bitset<EmailAdapter::FieldCount>;
    const FieldSet skipped = build == Build::Whole ? FieldSet() : build == Build::Summary ? detailFields() : ~FieldSet();
    fields.readFrom(reader, skipped);
    static constexpr const char *record = "Email";
    static constexpr const char *notAttachments = "is not a list of Attachment records";

    // The fields are checked in field order whatever is built, so that a record that does not read
    // fails with the same error either way.
    EmailPtr email = build == Build::Nothing ? nullptr : std::make_shared<Email>();
    email::EmailDetails d;
    auto text = [&](int number, const char *name, QString *into) {
        if (skipped.test(std::size_t(number)))
            fields.checkText(record, number, name);
        else
            *into = fields.text(record, number, name);
    };
    auto textList = [&](int number, const char *name, QStringList *into) {
        if (skipped.test(std::size_t(number)))
            fields.checkTextList(record, number, name);
        else
            *into = fields.textList(record, number, name);
    };
    Email scratch; // nothing is built: every field is only checked, none is written here
    Email &e = email ? *email : scratch;
    text(0, "id", &e.id);
    text(1, "emailPreview", &e.emailPreview);
    text(2, "subject", &e.subject);
    text(3, "deliveredTo", &d.deliveredTo);
    text(4, "replyTo", &d.replyTo);
    text(5, "receivedFrom", &e.receivedFrom);
    text(6, "receivedDate", &e.receivedDate);
    textList(7, "googleLabels", &d.googleLabels);
    text(8, "textData", &d.textData);
    text(9, "user", &e.user);
    text(10, "cc", &d.cc);
    text(11, "bcc", &d.bcc);
    bool hasAttachments = false;
    if (skipped.test(12)) {
        hasAttachments = fields.checkRecordList<Attachment>(record, 12, "attachments", notAttachments);
    } else {
        BoxValue &attachments = fields.required(record, 12, "attachments");
        if (BoxList *list = attachments.get<BoxList>()) {
            d.attachments.reserve(qsizetype(list->size()));
            for (const BoxValue &element : *list) {
                const Attachment *attachment = element.recordAs<Attachment>();
                if (!attachment)
                    fields.fail(record, 12, "attachments", notAttachments);
                d.attachments.append(*attachment);
            }
        } else if (!Fields::isEmptyList(attachments)) {
            fields.fail(record, 12, "attachments", notAttachments);
        }
    }
    text(13, "provider", &d.provider);
    text(14, "senderName", &e.senderName);
    text(15, "textHtml", &d.textHtml);
    textList(16, "tags", &e.tags);
    text(17, "providerEmailId", &d.providerEmailId);
    text(18, "threadId", &d.threadId);
    if (fields.present.test(19)) {
        if (skipped.test(19)) {
            const ValueShape &reply = fields.shapes[19];
            const bool isEmail = reply.adapter && reply.adapter->valueType() == typeid(EmailPtr);
            if (reply.typeByte != 0 && reply.typeByte != 4 && !isEmail)
                fields.fail(record, 19, "reply", "is neither none, a text nor an Email");
        } else {
            BoxValue &reply = fields.values[19];
            if (QString *id = reply.get<QString>())
                d.reply = std::move(*id);
            else if (const EmailPtr *replied = reply.recordAs<EmailPtr>())
                d.reply = *replied;
            else if (!reply.isNone())
                fields.fail(record, 19, "reply", "is neither none, a text nor an Email");
        }
    }
    if (build == Build::Whole)
        e.setDetails(std::move(d));
    else if (build == Build::Summary)
        e.leaveDetailsInFrame(hasAttachments);
    return email;
}

} // namespace

std::any EmailAdapter::read(BinaryReader &reader) const
{
    // A record at the top of a frame, read by a reader that wants summaries, keeps only what the list
    // shows; an answered message nested in it is passed over with the other details.
    const bool summary = reader.summariesOnly() && reader.depth() == 1;
    return readEmail(reader, summary ? Build::Summary : Build::Whole);
}

void EmailAdapter::skip(BinaryReader &reader) const
{
    (void)readEmail(reader, Build::Nothing);
}

} // namespace tovira::store
