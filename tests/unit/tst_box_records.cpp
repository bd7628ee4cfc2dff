// The record payloads of the box file: Email (type id 1, 20 fields) and Attachment (type
// id 2, 4 fields), nested replies, and the rules for reading a record's field table.

#include "domain/email/Email.h"
#include "store/AttachmentAdapter.h"
#include "store/BinaryReader.h"
#include "store/BinaryWriter.h"
#include "store/BoxError.h"
#include "store/EmailAdapter.h"
#include "store/FrameCodec.h"
#include "store/TypeRegistry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace tovira::store;
using tovira::email::Attachment;
using tovira::email::Email;
using tovira::email::EmailPtr;

namespace {

// Spaces and bars only group the bytes for the reader and are dropped before decoding, so "0A 01
// 00 00 00 | 22 04" gives the seven bytes 0A 01 00 00 00 22 04.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', "").replace('|', ""));
}

// A text value: type 4, length, bytes.
QByteArray text(const QByteArray &utf8)
{
    // The length is a little-endian 32-bit count of UTF-8 bytes, not of characters. text("a") is
    // 04 01 00 00 00 61, and an empty text still takes five bytes: the type and a zero length.
    QByteArray out(1, char(4));
    char length[4];
    qToLittleEndian(quint32(utf8.size()), length);
    return out + QByteArray(length, 4) + utf8;
}

// One entry of a record's field table: the number in a single byte, then a complete value with its
// own type byte. The entry carries no length, so a reader finds the next entry only by working
// through the value.
QByteArray field(int number, const QByteArray &value)
{
    return QByteArray(1, char(number)) + value;
}

// Encodes one value with no frame around it. A BoxError from the writer passes through to the
// caller, which is how the tests of refused writes get their message by way of errorOf.
QByteArray valueBytes(const BoxValue &value, const TypeRegistry &registry = TypeRegistry::mailRecords())
{
    QByteArray out;
    BinaryWriter writer(out, registry);
    writer.writeValue(value);
    return out;
}

// Decodes the one value at the start of the bytes. It does not look at whether any bytes are left
// over; the test that cares about the end position uses skipOver instead.
BoxValue readBack(const QByteArray &bytes, const TypeRegistry &registry = TypeRegistry::mailRecords())
{
    BinaryReader reader(bytes, registry);
    return reader.readValue();
}

// Turns the outcome of a call into a text, so that one QCOMPARE covers both success and failure.
// Only BoxError is caught; an exception of another type leaves this function and fails the test in
// its own way.
QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const BoxError &error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

// A small record whose bytes can be written by hand. smallEmailBytes must change with it: the
// fields not set here keep what Email::empty() gives them, which the expected bytes show as empty
// texts and lists, and "defaultUserId" for field 9.
EmailPtr smallEmail()
{
    auto email = Email::empty();
    email->id = QStringLiteral("a");
    email->tags = {QStringLiteral("INBOX")};
    email->setAttachments({Attachment{QStringLiteral("f.txt"), QStringLiteral("text/plain"), QStringLiteral("x1"), 12}});
    email->setReply(QStringLiteral("r"));
    return email;
}

// The payload of smallEmail(), written out by hand from the format's tables.
QByteArray smallEmailBytes()
{
    const QByteArray empty = text("");
    QByteArray b = hex("21 14"); // type byte 33 (Email), 20 fields
    b += field(0, text("a"));
    for (int n = 1; n <= 6; ++n)
        b += field(n, empty);
    // Type 9 is a list of texts: a 32-bit count, then the elements. Here the count is zero, so
    // nothing follows it.
    b += field(7, hex("09 00 00 00 00"));
    b += field(8, empty);
    b += field(9, text("defaultUserId"));
    b += field(10, empty);
    b += field(11, empty);
    // Type 10 is a general list, whose elements carry their own type bytes. Its one element starts
    // with 22 04: type byte 34, an Attachment, and 4 fields. The size follows type byte 1 as a
    // little-endian 64-bit float, so 12 is 00 00 00 00 00 00 28 40.
    b += field(12, hex("0A 01 00 00 00 | 22 04") + field(0, text("f.txt")) + field(1, text("text/plain"))
                       + field(2, text("x1")) + field(3, hex("01 00 00 00 00 00 00 28 40")));
    b += field(13, empty);
    b += field(14, empty);
    b += field(15, empty);
    // A count of 1, then the element's length of 5 and its bytes. Inside a text list the elements
    // have no type byte of their own, so text() cannot be used to build them.
    b += field(16, hex("09 01 00 00 00 05 00 00 00") + QByteArray("INBOX"));
    b += field(17, empty);
    b += field(18, empty);
    b += field(19, text("r"));
    return b;
}

// Gives the fields values that differ from one another, so that two fields swapped by the codec
// fail the comparison. Among them are characters of two, three and four UTF-8 bytes, a null
// character inside the body, an attachment of size 0, and a nested reply that itself ends in a
// reply by id.
EmailPtr fullEmail()
{
    auto email = std::make_shared<Email>();
    email->id = QStringLiteral("64f0c0ffee");
    email->setEmailPreview(QStringLiteral("Preview…"));
    email->setSubject(QStringLiteral("Sujet: été ☀ \U0001F600"));
    email->setDeliveredTo(QStringLiteral("me@example.com"));
    email->setReplyTo(QStringLiteral("reply@example.com"));
    email->receivedFrom = QStringLiteral("Ann <ann@example.com>");
    email->setReceivedDate(QStringLiteral("2024-03-01T10:20:30.000Z"));
    email->setGoogleLabels({QStringLiteral("IMPORTANT"), QStringLiteral("CATEGORY_PERSONAL")});
    email->setTextData(QStringLiteral("Hello\nworld\r\n\u0000end"));
    email->user = QStringLiteral("user-1");
    email->setCc(QStringLiteral("cc@example.com"));
    email->setBcc(QStringLiteral("bcc@example.com"));
    email->setAttachments({Attachment{QStringLiteral("a.pdf"), QStringLiteral("application/pdf"), QStringLiteral("att-1"), 123456},
                          Attachment{QStringLiteral("b.png"), QStringLiteral("image/png"), QStringLiteral("att-2"), 0}});
    email->setProvider(QStringLiteral("gmail"));
    email->senderName = QStringLiteral("Ann");
    email->setTextHtml(QStringLiteral("<p>Hello</p>"));
    email->tags = {QStringLiteral("UNREAD"), QStringLiteral("INBOX")};
    email->setProviderEmailId(QStringLiteral("18c0"));
    email->setThreadId(QStringLiteral("thread-9"));
    auto replied = Email::empty();
    replied->id = QStringLiteral("older");
    replied->setSubject(QStringLiteral("the question"));
    replied->setReply(QStringLiteral("oldest"));
    email->setReply(replied);
    return email;
}

// Compares field by field and follows nested replies down to one that is a text or none. A failing
// QCOMPARE returns from this helper only: the test is marked as failed, but its caller carries on
// with the next line. Nested reply pointers must not be null, as they are dereferenced.
void compareEmails(const Email &a, const Email &b)
{
    QCOMPARE(a.id, b.id);
    QCOMPARE(a.emailPreview(), b.emailPreview());
    QCOMPARE(a.subject(), b.subject());
    QCOMPARE(a.deliveredTo(), b.deliveredTo());
    QCOMPARE(a.replyTo(), b.replyTo());
    QCOMPARE(a.receivedFrom, b.receivedFrom);
    QCOMPARE(a.receivedDate(), b.receivedDate());
    QCOMPARE(a.googleLabels(), b.googleLabels());
    QCOMPARE(a.textData(), b.textData());
    QCOMPARE(a.user, b.user);
    QCOMPARE(a.cc(), b.cc());
    QCOMPARE(a.bcc(), b.bcc());
    QCOMPARE(a.attachments(), b.attachments());
    QCOMPARE(a.provider(), b.provider());
    QCOMPARE(a.senderName, b.senderName);
    QCOMPARE(a.textHtml(), b.textHtml());
    QCOMPARE(a.tags, b.tags);
    QCOMPARE(a.providerEmailId(), b.providerEmailId());
    QCOMPARE(a.threadId(), b.threadId());
    const tovira::email::Reply aReply = a.reply();
    // The kinds must match before the values are compared. A mismatch ends the function here, so
    // std::get on b's reply below is not asked for a kind that it does not hold.
    QCOMPARE(aReply.index(), b.reply().index());
    if (auto id = std::get_if<QString>(&aReply))
        QCOMPARE(*id, std::get<QString>(b.reply()));
    if (auto replied = std::get_if<EmailPtr>(&aReply))
        compareEmails(**replied, *std::get<EmailPtr>(b.reply()));
}

// An Email payload with its fields given as (number, value bytes); the count is the number of pairs.
QByteArray emailPayload(const QList<std::pair<int, QByteArray>> &fields)
{
    // The count takes one byte, which limits the list to 255 pairs. The pairs are written as
    // given, so tests can repeat a number, leave one out or put them in another order.
    QByteArray b = hex("21");
    b += char(fields.size());
    for (const auto &[number, value] : fields)
        b += field(number, value);
    return b;
}

// The fields 0 to 18, each of the right type, with 19 (the reply) left out. Position in the list
// equals field number, so tests can write fields[12] or removeAt(5); a prepend breaks that. Each
// text holds its own number: the subject, field 2, is "2", which fieldTable checks.
QList<std::pair<int, QByteArray>> minimalFields()
{
    QList<std::pair<int, QByteArray>> fields;
    for (int n = 0; n <= 18; ++n) {
        if (n == 7 || n == 16)
            fields.append({n, hex("09 00 00 00 00")});
        else if (n == 12)
            fields.append({n, hex("0A 00 00 00 00")});
        else
            fields.append({n, text(QByteArray::number(n))});
    }
    return fields;
}

// The same payload read as the opening box reads it: only what the list shows is built.
BoxValue readSummary(const QByteArray &bytes, const TypeRegistry &registry = TypeRegistry::mailRecords())
{
    BinaryReader reader(bytes, registry);
    // Set before the read starts, because readValue builds the record in that one call.
    reader.setSummariesOnly(true);
    return reader.readValue();
}

// The same payload passed over, checked but not built; returns the bytes it passed.
qsizetype skipOver(const QByteArray &bytes, const TypeRegistry &registry = TypeRegistry::mailRecords())
{
    BinaryReader reader(bytes, registry);
    (void)reader.skipValue();
    return reader.position();
}

// A payload whose text `marker` (ASCII) is replaced by bytes of the same length.
QByteArray replaced(QByteArray payload, const QByteArray &marker, const QByteArray &bytes)
{
    // Equal sizes keep the length prefixes in the payload true, so the reader meets the bad bytes
    // and not a shifted field table. A count of one makes sure that only the intended spot
    // changes. Q_ASSERT checks this in builds that have assertions on.
    Q_ASSERT(marker.size() == bytes.size() && payload.count(marker) == 1);
    return payload.replace(marker, bytes);
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills a table for the
// slot of the same name without the suffix, which then runs once for each row.
class TestBoxRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Checks the writer against bytes made without it. A round trip alone would still pass if
    // writer and reader changed in the same way, while boxes already stored could no longer be
    // read.
    void emailPayloadByteForByte()
    {
        QCOMPARE(valueBytes(BoxValue::record(smallEmail())).toHex(' '), smallEmailBytes().toHex(' '));
    }

    void emailFrameIsStable()
    {
        // A whole frame: length, key, the payload above, and the CRC over all of it.
        QByteArray frame;
        const BoxValue value = BoxValue::record(smallEmail());
        appendFrame(frame, BoxKey("a"), &value, TypeRegistry::mailRecords());
        QByteArray expected = hex("01 01 61") + smallEmailBytes();
        char length[4];
        // The length counts the whole frame, so 8 is added for the length field itself and the
        // checksum, 4 bytes each. Here the key takes 3 bytes and the payload 193, which gives 196
        // + 8 = 204.
        qToLittleEndian(quint32(expected.size() + 8), length);
        expected.prepend(QByteArray(length, 4));
        char crc[4];
        // Computed after the length has been put in front, because the checksum covers the length
        // too. Only the checksum's own four bytes are left out.
        qToLittleEndian(frameChecksum(expected.constData(), expected.size()), crc);
        expected.append(crc, 4);
        QCOMPARE(frame.toHex(' '), expected.toHex(' '));
    }

    void emailRoundTrip()
    {
        const EmailPtr email = fullEmail();
        const BoxValue value = readBack(valueBytes(BoxValue::record(email)));
        QCOMPARE(value.get<BoxRecord>()->typeId, EmailAdapter::TypeId);
        const EmailPtr *read = value.recordAs<EmailPtr>();
        QVERIFY(read && *read);
        // The record read must be a new object. If it were the one written, the comparison below
        // would prove nothing.
        QVERIFY(read->get() != email.get());
        compareEmails(**read, *email);
        // Not linked to any box by the codec; a nested reply is never linked.
        QCOMPARE((*read)->boxToken, quint64(0));
        QCOMPARE(std::get<EmailPtr>((*read)->reply())->boxToken, quint64(0));
    }

    void replyKinds()
    {
        auto email = smallEmail();
        email->setReply(std::monostate{});
        QByteArray bytes = valueBytes(BoxValue::record(email));
        // The reply is the last field written, so the payload ends in its number, 19 (hex 13), and
        // the type byte 00 for none, which has nothing after it.
        QCOMPARE(bytes.right(2).toHex(' '), hex("13 00").toHex(' '));
        QVERIFY(std::holds_alternative<std::monostate>((*readBack(bytes).recordAs<EmailPtr>())->reply()));

        email->setReply(EmailPtr()); // an absent record is written as none
        QCOMPARE(valueBytes(BoxValue::record(email)).right(2).toHex(' '), hex("13 00").toHex(' '));

        // The inner record gets no reply of its own, so the nesting ends after one level and its
        // payload can be compared as a whole.
        auto replied = smallEmail();
        replied->setReply(std::monostate{});
        email->setReply(replied);
        bytes = valueBytes(BoxValue::record(email));
        // Field 19 holds a whole nested Email payload (type byte 33, 20 fields).
        const QByteArray nested = valueBytes(BoxValue::record(replied));
        QVERIFY(bytes.endsWith(QByteArray(1, char(19)) + nested));
    }

    void attachmentPayload()
    {
        const Attachment attachment{QStringLiteral("n"), QStringLiteral("m"), QStringLiteral("i"), 3};
        // The size 3 is stored as the float 3.0, bytes 00 00 00 00 00 00 08 40. The read below
        // starts from these hand-made bytes and not from the writer's, so each direction is
        // checked by itself.
        const QByteArray expected = hex("22 04") + field(0, text("n")) + field(1, text("m")) + field(2, text("i"))
            + field(3, hex("01 00 00 00 00 00 00 08 40"));
        QCOMPARE(valueBytes(BoxValue::record(attachment)).toHex(' '), expected.toHex(' '));
        QCOMPARE(*readBack(expected).recordAs<Attachment>(), attachment);
    }

    // An adapter is looked up for each record as it is reached, so the Email's own adapter is
    // found and the failure comes at the attachment inside it. A write names the type; a read has
    // only the type byte to report, 34, and not the registered id 2.
    void attachmentNeedsItsAdapter()
    {
        // Only Email registered: an Email with attachments cannot be written.
        TypeRegistry emailOnly;
        emailOnly.registerAdapter(std::make_shared<EmailAdapter>());
        QCOMPARE(errorOf([&] { valueBytes(BoxValue::record(smallEmail()), emailOnly); }),
                 QStringLiteral("Cannot write, unknown type: Attachment. Did you forget to register an adapter?"));
        QCOMPARE(errorOf([&] { readBack(smallEmailBytes(), emailOnly); }),
                 QStringLiteral("Cannot read, unknown typeId: 34. Did you forget to register an adapter?"));
        TypeRegistry none;
        QCOMPARE(errorOf([&] { valueBytes(BoxValue::record(smallEmail()), none); }),
                 QStringLiteral("Cannot write, unknown type: Email. Did you forget to register an adapter?"));
    }

    void mailRegistryOrder()
    {
        const TypeRegistry registry = TypeRegistry::mailRecords();
        // The type byte of a record is its type id plus 32: 33 for id 1 and 34 for id 2. These
        // numbers are in stored boxes, so changing an id would make existing records unreadable or
        // give them to the wrong adapter.
        QCOMPARE(registry.adapterForTypeByte(33)->typeId(), 1);
        QCOMPARE(registry.adapterForTypeByte(34)->typeId(), 2);
        QCOMPARE(EmailAdapter().typeId(), 1);
        QCOMPARE(AttachmentAdapter().typeId(), 2);
        QVERIFY(EmailAdapter() == EmailAdapter());
        QVERIFY(!(EmailAdapter() == AttachmentAdapter()));
        // Adapters compare equal by kind and not by object, so equal ones must also have equal
        // hashes. The hash is that of the type id.
        QCOMPARE(qHash(EmailAdapter()), qHash(1));
    }

    void fieldTable_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("error"); // empty: reads

        auto fields = minimalFields();
        QTest::newRow("reply missing reads as none") << emailPayload(fields) << QString();

        // An unknown field is ignored but must still hold a well-formed value, since the reader
        // has to get past it to find the next field. 200 lies far above the known numbers and also
        // uses the top bit of the number byte.
        auto extra = minimalFields();
        extra.append({20, text("unknown field")});
        extra.append({200, hex("0B 00 00 00 00")});
        QTest::newRow("unknown fields are ignored") << emailPayload(extra) << QString();

        auto twice = minimalFields();
        // This row reads without an error, so a field's type is judged only after the whole table
        // has been read, and on the last value given for its number.
        twice.prepend({2, hex("00")}); // a wrong type first, then the good value: the later one counts
        QTest::newRow("later value counts") << emailPayload(twice) << QString();

        auto late = minimalFields();
        late.append({2, hex("00")});
        QTest::newRow("later wrong value counts") << emailPayload(late)
                                                  << QStringLiteral("Cannot read Email: field 2 (subject) is not a text.");

        auto missing = minimalFields();
        missing.removeAt(5);
        QTest::newRow("missing text") << emailPayload(missing)
                                      << QStringLiteral("Cannot read Email: field 5 (receivedFrom) is missing.");

        auto noTags = minimalFields();
        noTags.removeAt(16);
        QTest::newRow("missing tags") << emailPayload(noTags) << QStringLiteral("Cannot read Email: field 16 (tags) is missing.");

        auto badTags = minimalFields();
        badTags[16].second = text("INBOX");
        QTest::newRow("tags not a list") << emailPayload(badTags)
                                         << QStringLiteral("Cannot read Email: field 16 (tags) is not a list of texts.");

        auto generalTags = minimalFields();
        // The same texts as a general list, where each element brings its own type byte. What the
        // elements are decides, not the list type, so one none among them is enough for a refusal
        // in the next row.
        generalTags[16].second = hex("0A 01 00 00 00") + text("INBOX");
        QTest::newRow("tags as a general list of texts") << emailPayload(generalTags) << QString();

        auto mixedTags = minimalFields();
        mixedTags[16].second = hex("0A 02 00 00 00") + text("INBOX") + hex("00");
        QTest::newRow("tags with a none") << emailPayload(mixedTags)
                                         << QStringLiteral("Cannot read Email: field 16 (tags) is not a list of texts.");

        auto badAttachments = minimalFields();
        badAttachments[12].second = hex("0A 01 00 00 00") + text("x");
        QTest::newRow("attachments not records") << emailPayload(badAttachments)
                                                 << QStringLiteral("Cannot read Email: field 12 (attachments) is not a list of Attachment records.");

        auto emptyTextListAttachments = minimalFields();
        // An empty list of either type stands for no attachments, as it has no element of a wrong
        // kind.
        emptyTextListAttachments[12].second = hex("09 00 00 00 00");
        QTest::newRow("attachments as an empty text list") << emailPayload(emptyTextListAttachments) << QString();

        auto badReply = minimalFields();
        badReply.append({19, hex("03 01")});
        QTest::newRow("reply of another kind") << emailPayload(badReply)
                                               << QStringLiteral("Cannot read Email: field 19 (reply) is neither none, a text nor an Email.");

        auto cut = emailPayload(minimalFields());
        // The last field is 18, whose text is "18". With one byte cut off its length still says 2
        // while only 1 byte remains, so the read must stop before it runs past the end.
        cut.chop(1);
        QTest::newRow("payload ends early") << cut << QStringLiteral("Not enough bytes available.");
        QTest::newRow("count without fields") << hex("21 14") << QStringLiteral("Not enough bytes available.");
        QTest::newRow("no count") << hex("21") << QStringLiteral("Not enough bytes available.");

        // The eight bytes are those of the integer 3; only the type byte is 2 instead of 1. Both
        // types hold a 64-bit float, so the type byte alone tells them apart, and a whole-numbered
        // float is not taken as an integer.
        QByteArray attachmentSizeAsFloat = hex("0A 01 00 00 00 22 04") + field(0, text("n")) + field(1, text("m"))
            + field(2, text("i")) + field(3, hex("02 00 00 00 00 00 00 08 40"));
        auto floatSize = minimalFields();
        floatSize[12].second = attachmentSizeAsFloat;
        QTest::newRow("attachment size as float") << emailPayload(floatSize)
                                                  << QStringLiteral("Cannot read Attachment: field 3 (size) is not an integer.");
    }

    void fieldTable()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, error);
        if (error.isEmpty()) {
            const BoxValue value = readBack(payload);
            const EmailPtr *email = value.recordAs<EmailPtr>();
            QVERIFY(email && *email);
            QCOMPARE((*email)->subject(), QStringLiteral("2"));
            QVERIFY(std::holds_alternative<std::monostate>((*email)->reply()));
        } else {
            QCOMPARE(errorOf([&] { readBack(payload); }), error);
        }
    }

    // Message mK sits at level K + 1, its attachment list at K + 2 and an attachment at K + 3. An
    // empty list needs its level too, so without attachments K + 2 <= 64 allows m62, and with them
    // K + 3 <= 64 allows m61. The reply below the last one kept is stored as that message's id, or
    // as none if the id is empty.
    void replyChainsAreCutWhereTheReaderStops_data()
    {
        // A chain m0 -> m1 -> ... -> mN of replies, written and read back. The reader reads 64 levels:
        // each Email takes one, its attachment list the next, each attachment the one below.
        QTest::addColumn<int>("replies");
        QTest::addColumn<bool>("attachments");
        QTest::addColumn<bool>("lastHasId");
        QTest::addColumn<int>("kept");
        QTest::addColumn<QString>("cutTo"); // the reply of the last record kept; empty: none
        QTest::newRow("62 replies fit") << 62 << false << true << 62 << QString();
        QTest::newRow("63 replies") << 63 << false << true << 62 << QStringLiteral("m63");
        QTest::newRow("100 replies") << 100 << false << true << 62 << QStringLiteral("m63");
        QTest::newRow("61 replies with attachments fit") << 61 << true << true << 61 << QString();
        QTest::newRow("100 replies with attachments") << 100 << true << true << 61 << QStringLiteral("m62");
        QTest::newRow("cut at a message without an id") << 63 << false << false << 62 << QString();
    }

    void replyChainsAreCutWhereTheReaderStops()
    {
        QFETCH(int, replies);
        QFETCH(bool, attachments);
        QFETCH(bool, lastHasId);
        QFETCH(int, kept);
        QFETCH(QString, cutTo);
        EmailPtr chain;
        // Built from the last message back to m0, because each message needs its reply to exist
        // already. After the loop, chain is m0.
        for (int n = replies; n >= 0; --n) {
            auto email = smallEmail();
            email->id = n == replies && !lastHasId ? QString() : QStringLiteral("m%1").arg(n);
            if (!attachments)
                email->setAttachments({});
            // Set in the last message as well: smallEmail() comes with the reply "r", which would
            // otherwise stand at the end of a chain that should end in none.
            email->setReply(chain ? tovira::email::Reply(chain) : tovira::email::Reply(std::monostate{}));
            chain = email;
        }
        QByteArray frameBytes;
        const BoxValue value = BoxValue::record(chain);
        appendFrame(frameBytes, BoxKey("m0"), &value, TypeRegistry::mailRecords());
        const LoadResult read = BoxLoader::loadBytes(frameBytes, TypeRegistry::mailRecords());
        // The message is chosen by the same condition because its expression may be evaluated even
        // when the check passes, and skipped[0] does not exist in an empty list.
        QVERIFY2(read.skipped.empty(), read.skipped.empty() ? "" : qPrintable(read.skipped[0].message));
        EmailPtr email = *read.index.at(BoxKey("m0"))->value.recordAs<EmailPtr>();
        int depth = 0;
        // The reply is held in a local copy, so replied points into that copy and stays valid when
        // email is moved on to the next record. The walk ends at a reply that is an id or none.
        for (tovira::email::Reply reply = email->reply(); const EmailPtr *replied = std::get_if<EmailPtr>(&reply); reply = email->reply()) {
            email = *replied;
            ++depth;
            QCOMPARE(email->id, QStringLiteral("m%1").arg(depth));
            QCOMPARE(email->attachments().size(), attachments ? 1 : 0);
        }
        QCOMPARE(depth, kept);
        if (cutTo.isEmpty())
            QVERIFY(std::holds_alternative<std::monostate>(email->reply()));
        else
            QCOMPARE(std::get<QString>(email->reply()), cutTo);
        // The record written in memory is left whole; only its stored form is cut.
        QVERIFY(std::holds_alternative<EmailPtr>(chain->reply()));
    }

    void theWriterAndReaderAgreeAtTheNestingBound_data()
    {
        // An Email inside general lists, around the 64 levels: the writer writes exactly what the
        // reader reads. (The reader also takes an attachment list written as an empty text list,
        // which needs no level; the writer always writes a general list, so the reader asks for it.)
        QTest::addColumn<int>("lists");
        QTest::addColumn<bool>("attachments");
        QTest::addColumn<bool>("readable");
        QTest::newRow("Email at 62, attachments at 64") << 61 << true << true;
        QTest::newRow("Email at 63, attachments at 65") << 62 << true << false;
        QTest::newRow("Email at 63, its empty list at 64") << 62 << false << true;
        QTest::newRow("Email at 64, its empty list at 65") << 63 << false << false;
    }

    void theWriterAndReaderAgreeAtTheNestingBound()
    {
        QFETCH(int, lists);
        QFETCH(bool, attachments);
        QFETCH(bool, readable);
        auto email = smallEmail();
        if (!attachments)
            email->setAttachments({});
        BoxValue value = BoxValue::record(email);
        for (int i = 0; i < lists; ++i)
            value = BoxList{std::move(value)};
        const QString written = errorOf([&] { valueBytes(value); });
        QCOMPARE(written, readable ? QStringLiteral("<no error>") : QStringLiteral("Cannot write values nested more than 64 levels deep."));
        // The same bytes made by hand: list headers around the record's own payload.
        QByteArray bytes;
        // The record is encoded by itself, where it starts at the first level, and the headers
        // (general list, one element) are put in front. This gives bytes for the depths that the
        // writer refuses, so the reader's bound is tested separately.
        for (int i = 0; i < lists; ++i)
            bytes += hex("0A 01 00 00 00");
        bytes += valueBytes(BoxValue::record(email));
        const QString read = errorOf([&] { readBack(bytes); });
        QCOMPARE(read, readable ? QStringLiteral("<no error>") : QStringLiteral("Values are nested more than 64 levels deep."));
        // An Email read with its attachments given as an empty text list is as deep as the writer's.
        if (!attachments) {
            QByteArray textList = bytes;
            const QByteArray generalList = QByteArray(1, char(12)) + hex("0A 00 00 00 00");
            // Replacing a pattern that does not occur changes nothing and reports nothing, so this
            // check makes sure that the altered bytes really differ.
            QVERIFY(textList.contains(generalList));
            textList.replace(generalList, QByteArray(1, char(12)) + hex("09 00 00 00 00"));
            // The result must match in both rows. With 63 lists the Email is at level 64 and is
            // refused even with a text list, so whatever the reader accepts here can be written
            // again.
            QCOMPARE(errorOf([&] { readBack(textList); }), read);
        }
    }

    void aChainDecodedFromJsonIsStoredWhole()
    {
        // The longest chain the JSON decoder keeps, attachments on every message, is written and
        // read back whole: the decoder's bound and the reader's agree.
        QJsonObject json;
        // 101 messages, more than the decoder keeps, are nested from the innermost outwards. The
        // object is empty only in the first pass, so m100 is the one message without a reply.
        for (int n = 100; n >= 0; --n) {
            QJsonObject message{{QStringLiteral("_id"), QStringLiteral("m%1").arg(n)},
                                {QStringLiteral("attachments"), QJsonArray{QJsonObject{{QStringLiteral("filename"), QStringLiteral("f")}}}}};
            if (!json.isEmpty())
                message.insert(QStringLiteral("reply"), json);
            json = message;
        }
        const EmailPtr decoded = Email::fromJson(json);
        const BoxValue value = readBack(valueBytes(BoxValue::record(decoded)));
        EmailPtr email = *value.recordAs<EmailPtr>();
        int depth = 0;
        for (tovira::email::Reply reply = email->reply(); const EmailPtr *replied = std::get_if<EmailPtr>(&reply); reply = email->reply()) {
            email = *replied;
            ++depth;
        }
        // With attachments on each message the stored form keeps 61 replies at most. If
        // MaxReplyDepth were raised above that, the writer would cut the chain first and this
        // count would fall short.
        QCOMPARE(depth, Email::MaxReplyDepth);
        // The first message beyond the bound survives as its id, so the last one kept still names
        // what it answers.
        QCOMPARE(std::get<QString>(email->reply()), QStringLiteral("m%1").arg(Email::MaxReplyDepth + 1));
    }

    // The opening box reads each record with only what the list shows, passing over the details; a
    // record's details are passed over the same way inside it. Both must refuse exactly what reading the
    // whole record refuses, with the same error: a frame the program cannot read is skipped at open,
    // never shown with an empty body.
    void summaryAndSkipRefuseWhatTheWholeReadRefuses_data()
    {
        // Takes over the columns and the rows of the other table, so nothing is declared here and
        // a row added there is checked in all three ways of reading.
        fieldTable_data();

        // C3 opens a two-byte UTF-8 sequence and must be followed by a byte from 80 to BF, which
        // 28 is not. Eight bytes fit the eight-letter markers used below.
        const QByteArray bad = hex("C3 28 C3 28 C3 28 C3 28"); // eight bytes, not UTF-8
        auto body = fullEmail();
        body->setTextData(QStringLiteral("BODYMARK"));
        const QByteArray whole = valueBytes(BoxValue::record(body));
        QTest::newRow("body not UTF-8") << replaced(whole, "BODYMARK", bad) << QStringLiteral("A text is not valid UTF-8.");
        body->setGoogleLabels({QStringLiteral("LABELMRK")});
        QTest::newRow("label not UTF-8") << replaced(valueBytes(BoxValue::record(body)), "LABELMRK", bad)
                                         << QStringLiteral("A text is not valid UTF-8.");

        auto nested = fullEmail();
        // The nested record is reached through its shared pointer, so this changes the record that
        // nested holds. The bad text then lies two steps down, inside a detail of the message
        // answered.
        std::get<EmailPtr>(nested->reply())->setTextHtml(QStringLiteral("HTMLMARK"));
        QTest::newRow("answered message's body not UTF-8")
            << replaced(valueBytes(BoxValue::record(nested)), "HTMLMARK", bad) << QStringLiteral("A text is not valid UTF-8.");

        auto sized = smallEmail();
        sized->setAttachments({Attachment{QStringLiteral("f"), QStringLiteral("m"), QStringLiteral("i"), 12345678}});
        // mid(1) drops the type byte and leaves the eight bytes of the number. A distinctive size
        // is used so that they occur once in the payload; they are then replaced by a
        // little-endian NaN, while the type byte still says integer.
        const QByteArray size = valueBytes(BoxValue(qint64(12345678))).mid(1);
        QTest::newRow("attachment size not finite")
            << replaced(valueBytes(BoxValue::record(sized)), size, hex("00 00 00 00 00 00 F8 7F"))
            << QStringLiteral("An integer value is not a finite number.");

        auto mixed = minimalFields();
        // The first element is a proper Attachment and the second a record that can be read but
        // has the wrong type. Looking at the first element alone would let this list through.
        mixed[12].second = hex("0A 02 00 00 00") + valueBytes(BoxValue::record(Attachment{})) + valueBytes(BoxValue::record(smallEmail()));
        QTest::newRow("attachments with an Email among them")
            << emailPayload(mixed) << QStringLiteral("Cannot read Email: field 12 (attachments) is not a list of Attachment records.");

        auto attachmentReply = minimalFields();
        attachmentReply.append({19, valueBytes(BoxValue::record(Attachment{}))});
        QTest::newRow("reply an Attachment") << emailPayload(attachmentReply)
                                             << QStringLiteral("Cannot read Email: field 19 (reply) is neither none, a text nor an Email.");

        auto replyMissingField = minimalFields();
        // Only the inner message lacks field 15. The error has the same words as for an outer
        // message and does not say how deep the fault lies.
        auto inner = minimalFields();
        inner.removeAt(15);
        replyMissingField.append({19, emailPayload(inner)});
        QTest::newRow("answered message without its HTML body")
            << emailPayload(replyMissingField) << QStringLiteral("Cannot read Email: field 15 (textHtml) is missing.");

        QByteArray deep = hex("00");
        for (int i = 0; i < 100; ++i) {
            auto fields = minimalFields();
            fields.append({19, deep});
            deep = emailPayload(fields);
        }
        QTest::newRow("answered messages nested too deep") << deep << QStringLiteral("Values are nested more than 64 levels deep.");

        auto labelsOfRecords = minimalFields();
        // A general list is allowed for texts, so the list type alone does not settle it. A read
        // that passes over the labels must still look at what each element is.
        labelsOfRecords[7].second = hex("0A 01 00 00 00") + valueBytes(BoxValue::record(Attachment{}));
        QTest::newRow("labels a list of records") << emailPayload(labelsOfRecords)
                                                  << QStringLiteral("Cannot read Email: field 7 (googleLabels) is not a list of texts.");
    }

    void summaryAndSkipRefuseWhatTheWholeReadRefuses()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, error);
        const QString expected = error.isEmpty() ? QStringLiteral("<no error>") : error;
        // The whole read sets the standard; the summary and the skip must then give the same text,
        // down to the field number and name.
        QCOMPARE(errorOf([&] { readBack(payload); }), expected);
        QCOMPARE(errorOf([&] { readSummary(payload); }), expected);
        QCOMPARE(errorOf([&] { (void)skipOver(payload); }), expected);
        if (!error.isEmpty())
            return;
        // A skip has to stop exactly at the end of the value, since a reader that passes over a
        // value inside a record goes on from there. The rows with unknown and repeated fields test
        // this too.
        QCOMPARE(skipOver(payload), payload.size());
        const EmailPtr summary = *readSummary(payload).recordAs<EmailPtr>();
        QCOMPARE(summary->subject(), (*readBack(payload).recordAs<EmailPtr>())->subject());
        // Its details stayed in the frame, and nothing says where that is yet: an error, not an
        // empty body.
        QVERIFY(!summary->detailsInMemory());
        // Asking a summary for its body throws, and errorOf turns that into the text checked here.
        // Callers can thus tell a body that was not read from one that is empty.
        QVERIFY(errorOf([&] { (void)summary->textData(); }).contains(QStringLiteral("read without its details")));
    }

    // A summary holds every field the list shows, as the whole read does, and knows whether there
    // are attachments without reading them.
    void summaryHoldsWhatTheListShows_data()
    {
        QTest::addColumn<EmailPtr>("email");
        QTest::newRow("every field, answered message nested") << fullEmail();
        QTest::newRow("attachments, reply by id") << smallEmail();
        auto bare = Email::empty();
        QTest::newRow("empty") << bare;
        auto emptyList = smallEmail();
        emptyList->setAttachments({});
        QTest::newRow("no attachments") << emptyList;
    }

    void summaryHoldsWhatTheListShows()
    {
        QFETCH(EmailPtr, email);
        // The payload comes from the writer and only the reading differs, so a mismatch below
        // points to the summary read.
        const QByteArray payload = valueBytes(BoxValue::record(email));
        const EmailPtr summary = *readSummary(payload).recordAs<EmailPtr>();
        QCOMPARE(summary->id, email->id);
        QCOMPARE(summary->emailPreview(), email->emailPreview());
        QCOMPARE(summary->subject(), email->subject());
        QCOMPARE(summary->receivedFrom, email->receivedFrom);
        QCOMPARE(summary->receivedDate(), email->receivedDate());
        QCOMPARE(summary->user, email->user);
        QCOMPARE(summary->senderName, email->senderName);
        QCOMPARE(summary->tags, email->tags);
        // Compared as a yes or no, since a summary does not hold the attachments themselves. The
        // rows include records with attachments and one whose list was emptied.
        QCOMPARE(summary->hasAttachments(), email->hasAttachments());
    }

    void deeplyNestedRepliesAreBounded()
    {
        // An Email whose reply is an Email whose reply is ... 100 levels: refused, not a stack overflow.
        QByteArray payload = hex("00");
        // Made by hand because the writer would cut such a chain to a depth that can be read. Each
        // pass wraps the payload so far as field 19 of a new Email, starting from a reply of none.
        for (int i = 0; i < 100; ++i) {
            auto fields = minimalFields();
            fields.append({19, payload});
            payload = emailPayload(fields);
        }
        QCOMPARE(errorOf([&] { readBack(payload); }), QStringLiteral("Values are nested more than 64 levels deep."));
    }
};

// Provides a main() with a QCoreApplication, so the tests run without a display. The class with
// Q_OBJECT is defined in a .cpp, so its generated moc code has to be included after it.
QTEST_GUILESS_MAIN(TestBoxRecords)
#include "tst_box_records.moc"
