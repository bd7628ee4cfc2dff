#include "EmailAdapter.h"

#include "BinaryReader.h"
#include "BinaryWriter.h"
#include "RecordFields.h"
#include "domain/email/Email.h"
#include "domain/email/EmailFields.h"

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

// A list of records is a general list (type 10); each element names its own type.
void writeAttachments(BinaryWriter &writer, const QList<Attachment> &attachments)
{
    BinaryWriter::Nesting list(writer);
    writer.writeByte(10);
    writer.writeUint32(quint32(attachments.size()));
    for (const Attachment &attachment : attachments)
        writer.writeRecordValue(std::any(attachment));
}

// None, the answered message's id as a text, or the answered message as a nested record.
void writeReply(BinaryWriter &writer, const email::Reply &reply)
{
    if (const QString *id = std::get_if<QString>(&reply)) {
        writer.writeTextValue(*id);
    } else if (const EmailPtr *replied = std::get_if<EmailPtr>(&reply); replied && *replied) {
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
    // Every field in the order of its number, each as (number, typed value). Texts and lists of texts
    // take the box's own value types; the attachments and the answered message have encodings of
    // their own (writeAttachments, writeReply) that the file format fixes.
    email::forEachEmailField([&](const auto &field) {
        using Value = typename std::remove_cvref_t<decltype(field)>::Value;
        const Value &value = field.get(e, d);
        writer.writeByte(quint8(field.number));
        if constexpr (std::is_same_v<Value, QString>)
            writer.writeTextValue(value); // bodies too: Base64 is the JSON form only
        else if constexpr (std::is_same_v<Value, QStringList>)
            writer.writeTextListValue(value);
        else if constexpr (std::is_same_v<Value, QList<Attachment>>)
            writeAttachments(writer, value);
        else
            writeReply(writer, value);
    });
}

namespace {

// How much of an Email payload is built: all of it; what the mailbox list shows (the rest is checked
// and passed over, and stays in the frame); or nothing (all of it checked and passed over).
enum class Build { Whole, Summary, Nothing };

// The fields the list does not show (the details): passed over when only the summary is built.
std::bitset<EmailAdapter::FieldCount> detailFields()
{
    std::bitset<EmailAdapter::FieldCount> details;
    email::forEachEmailField([&details](const auto &field) {
        if (!field.inList)
            details.set(std::size_t(field.number));
    });
    return details;
}

// The fields kept in the record's block of texts.
std::bitset<EmailAdapter::FieldCount> packedTextFields()
{
    std::bitset<EmailAdapter::FieldCount> packed;
    email::forEachEmailField([&packed](const auto &field) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>, email::PackedTextField>)
            packed.set(std::size_t(field.number));
    });
    return packed;
}

static_assert(EmailAdapter::FieldCount == email::fields::count, "the box writes every field of an Email");

using Fields = RecordFields<EmailAdapter::FieldCount>;
constexpr const char *record = "Email";

// The attachments: a general list of Attachment records, or an empty list of any kind. Returns
// whether there are any; `into` is filled only when the field is built.
bool readAttachments(Fields &fields, int number, const char *name, bool skip, QList<Attachment> &into)
{
    static constexpr const char *notAttachments = "is not a list of Attachment records";
    if (skip)
        return fields.checkRecordList<Attachment>(record, number, name, notAttachments);
    BoxValue &attachments = fields.required(record, number, name);
    if (BoxList *list = attachments.get<BoxList>()) {
        into.reserve(qsizetype(list->size()));
        for (const BoxValue &element : *list) {
            const Attachment *attachment = element.recordAs<Attachment>();
            if (!attachment)
                fields.fail(record, number, name, notAttachments);
            into.append(*attachment);
        }
    } else if (!Fields::isEmptyList(attachments)) {
        fields.fail(record, number, name, notAttachments);
    }
    return !into.isEmpty();
}

// The answered message: none, a text (its id) or an Email record. Unlike the other fields it may be
// missing, which reads as none.
void readReply(Fields &fields, int number, const char *name, bool skip, email::Reply &into)
{
    static constexpr const char *notReply = "is neither none, a text nor an Email";
    if (!fields.present.test(std::size_t(number)))
        return;
    if (skip) {
        const ValueShape &reply = fields.shapes[std::size_t(number)];
        const bool isEmail = reply.adapter && reply.adapter->valueType() == typeid(EmailPtr);
        if (reply.typeByte != 0 && reply.typeByte != 4 && !isEmail)
            fields.fail(record, number, name, notReply);
        return;
    }
    BoxValue &reply = fields.values[std::size_t(number)];
    if (QString *id = reply.get<QString>())
        into = std::move(*id);
    else if (const EmailPtr *replied = reply.recordAs<EmailPtr>())
        into = *replied;
    else if (!reply.isNone())
        fields.fail(record, number, name, notReply);
}

EmailPtr readEmail(BinaryReader &reader, Build build)
{
    // An Email takes one level for itself and one for its attachment list, which the writer always
    // writes as a general list: a record too deep to have that list is refused, as writing it would be.
    if (reader.depth() >= MaxValueNesting)
        BinaryReader::nestedTooDeep();
    Fields fields;
    using FieldSet = std::bitset<EmailAdapter::FieldCount>;
    static const FieldSet details = detailFields();
    static const FieldSet packedTexts = packedTextFields();
    const FieldSet skipped = build == Build::Whole ? FieldSet() : build == Build::Summary ? details : ~FieldSet();
    // The preview, subject and date go into the record's block as they are stored, in UTF-8.
    fields.readFrom(reader, skipped, packedTexts);

    // The fields are checked in field order whatever is built, so that a record that does not read
    // fails with the same error either way.
    EmailPtr email = build == Build::Nothing ? nullptr : std::make_shared<Email>();
    email::EmailDetails d;
    Email scratch; // nothing is built: every field is only checked, none is written here
    Email &e = email ? *email : scratch;
    bool hasAttachments = false;
    // The preview, subject and date go into the record's block together, once all are read.
    QByteArrayView packed[3];
    const auto packedSlot = [](int number) {
        return number == email::fields::emailPreview.number ? 0 : number == email::fields::subject.number ? 1 : 2;
    };
    email::forEachEmailField([&](const auto &field) {
        using Value = typename std::remove_cvref_t<decltype(field)>::Value;
        const int number = field.number;
        const char *name = field.name.data();
        const bool skip = skipped.test(std::size_t(number));
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>, email::PackedTextField>) {
            if (skip)
                fields.checkText(record, number, name);
            else
                packed[packedSlot(number)] = fields.utf8Text(record, number, name);
        } else if constexpr (std::is_same_v<Value, QString>) {
            if (skip)
                fields.checkText(record, number, name);
            else
                field.set(e, d, fields.text(record, number, name));
        } else if constexpr (std::is_same_v<Value, QStringList>) {
            if (skip)
                fields.checkTextList(record, number, name);
            else
                field.set(e, d, fields.textList(record, number, name));
        } else if constexpr (std::is_same_v<Value, QList<Attachment>>) {
            hasAttachments = readAttachments(fields, number, name, skip, field.of(e, d));
        } else {
            readReply(fields, number, name, skip, field.of(e, d));
        }
    });
    if (build != Build::Nothing)
        e.setListTextsFromUtf8(packed[0], packed[1], packed[2]);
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
