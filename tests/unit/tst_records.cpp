// Mail records: the JSON form read from the backend, its strictness, the empty message and toJson.

#include "domain/email/Email.h"
#include "domain/email/RecordError.h"
#include "domain/email/SelectedEmailMenu.h"
#include "utils/TimeFormatter.h"

#include <QJsonDocument>
#include <QTest>

using namespace tovira::email;

namespace {
// Turns a JSON literal into the object that fromJson reads. A literal that does not parse ends the
// whole test program through qFatal, so a typo in a fixture cannot pass for an empty record. Valid
// JSON whose top level is not an object still comes back as an empty object.
QJsonObject parse(const char *json)
{
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture: %s", json);
    return document.object();
}

// Encodes the text as UTF-8 first, then as standard Base64 with padding: "hé" is the bytes 68 C3
// A9 and becomes "aMOp".
QString b64(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}
} // namespace

// No slot leaves state behind for another, so the tests can run alone or in any order. Qt Test
// pairs a slot with the one of the same name plus "_data" and runs it once for each row added
// there, so the two must be renamed together.
class RecordsTest : public QObject
{
    Q_OBJECT
private slots:
    // A record needs none of the other keys: missing texts and lists read as empty, a missing
    // reply as std::monostate, and a missing user as the fixed text "defaultUserId", not as empty.
    void onlyIdGivesDefaults()
    {
        const EmailPtr email = Email::fromJson(parse(R"({"_id":"m1"})"));
        QCOMPARE(email->id, QStringLiteral("m1"));
        // The loop sees only the values, so a failure here does not tell which of the texts was
        // filled.
        for (const QString &text : {email->emailPreview(), email->subject(), email->deliveredTo(), email->replyTo(),
                                    email->receivedFrom, email->receivedDate(), email->textData(), email->cc(),
                                    email->bcc(), email->provider(), email->senderName, email->textHtml(),
                                    email->providerEmailId(), email->threadId()})
            QVERIFY(text.isEmpty());
        QCOMPARE(email->user, QStringLiteral("defaultUserId"));
        QVERIFY(email->googleLabels().isEmpty() && email->tags.isEmpty() && email->attachments().isEmpty());
        QVERIFY(std::holds_alternative<std::monostate>(email->reply()));
        QCOMPARE(email->boxToken, quint64(0));
    }

    void readsEveryField()
    {
        // Both markers are filled by one arg call with two values, so text put in for %1 is not
        // searched for %2. The line breaks in the literal fall between JSON members, where JSON
        // allows white space.
        const QByteArray json = QStringLiteral(R"({"_id":"m2","email_preview":"pre","subject":"Subj","delivered_to":"me@x",
            "reply_to":"r@x","received_from":"a@x","received_date":"2026-12-14T09:30:00.000Z","google_labels":["L1"],
            "text_data":"%1","user":"u1","cc":"c@x","bcc":"b@x","provider":"GMAIL","sender_name":"Ann",
            "text_html":"%2","tags":["UNREAD","INBOX"],"provider_email_id":"p1","thread_id":"t1",
            "attachments":[{"filename":"a.pdf","mimeType":"application/pdf","attachmentId":"x1","size":12}]})")
                                   .arg(b64(QStringLiteral("Grüße 👋")), b64(QStringLiteral("<p>hi</p>")))
                                   .toUtf8();
        const EmailPtr email = Email::fromJson(QJsonDocument::fromJson(json).object());
        // The umlaut and the emoji take more than one byte each in UTF-8, so this fails if the
        // decoded bytes are read as Latin-1.
        QCOMPARE(email->textData(), QStringLiteral("Grüße 👋"));
        QCOMPARE(email->textHtml(), QStringLiteral("<p>hi</p>"));
        QCOMPARE(email->tags, (QStringList{QStringLiteral("UNREAD"), QStringLiteral("INBOX")}));
        QCOMPARE(email->user, QStringLiteral("u1"));
        QCOMPARE(email->senderName, QStringLiteral("Ann"));
        QCOMPARE(email->attachments().size(), 1);
        // Compares all four parts by value. The outer parentheses keep the commas inside the
        // braces from splitting the macro's arguments.
        QCOMPARE(email->attachments()[0],
                 (Attachment{QStringLiteral("a.pdf"), QStringLiteral("application/pdf"), QStringLiteral("x1"), 12}));
    }

    // A reply is either the id of a message or the whole message nested in the record. Any other
    // JSON type counts as no reply and raises no error, unlike a subject of the wrong type, which
    // malformedRecordsFail expects to be refused.
    void replyForms_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("kind"); // 0 none, 1 text, 2 record
        QTest::addColumn<QString>("value");
        QTest::newRow("string") << QByteArray(R"({"reply":"abc"})") << 1 << "abc";
        QTest::newRow("object") << QByteArray(R"({"reply":{"_id":"orig","subject":"s"}})") << 2 << "orig";
        QTest::newRow("number") << QByteArray(R"({"reply":5})") << 0 << "";
        QTest::newRow("array") << QByteArray(R"({"reply":["a"]})") << 0 << "";
        QTest::newRow("null") << QByteArray(R"({"reply":null})") << 0 << "";
        QTest::newRow("absent") << QByteArray(R"({})") << 0 << "";
    }

    void replyForms()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, kind);
        QFETCH(QString, value);
        const EmailPtr email = Email::fromJson(QJsonDocument::fromJson(json).object());
        // The kind is the index of the alternative held by the variant: std::monostate 0, QString
        // 1, EmailPtr 2. Reordering the alternatives of Reply changes these numbers and breaks the
        // rows.
        QCOMPARE(int(email->reply().index()), kind);
        if (kind == 1)
            QCOMPARE(std::get<QString>(email->reply()), value);
        if (kind == 2)
            QCOMPARE(std::get<EmailPtr>(email->reply())->id, value);
    }

    // An explicit null counts as an absent key. For the bodies that gives empty text, for the user
    // the same default as a record without the key.
    void emptyAndAbsentBodiesAreEmpty()
    {
        QVERIFY(Email::fromJson(parse(R"({"text_data":""})"))->textData().isEmpty());
        QVERIFY(Email::fromJson(parse(R"({"text_data":null})"))->textData().isEmpty());
        QVERIFY(Email::fromJson(parse(R"({})"))->textData().isEmpty());
        QCOMPARE(Email::fromJson(parse(R"({"user":null})"))->user, QStringLiteral("defaultUserId"));
    }

    // Bodies arrive in whichever Base64 form the provider used; every form decodes to the same text.
    void bodyEncodings_data()
    {
        QTest::addColumn<QString>("encoded");
        QTest::addColumn<QString>("text");
        // The text is 16 bytes of UTF-8, one more than five groups of three, so the last group
        // holds one byte and takes two pad characters.
        const QString both = QStringLiteral("Hi?>~ 👋 über"); // its Base64 holds '+', '/' and "=="
        // Here it is 17 bytes: two are left after five groups, which takes one pad character.
        const QString one = QStringLiteral("Grüße? 👋 ~~>"); // its Base64 ends in a single "="
        QTest::newRow("standard, padded") << "SGk/Pn4g8J+RiyDDvGJlcg==" << both;
        QTest::newRow("standard, unpadded") << "SGk/Pn4g8J+RiyDDvGJlcg" << both;
        QTest::newRow("URL-safe, padded") << "SGk_Pn4g8J-RiyDDvGJlcg==" << both;
        QTest::newRow("URL-safe, unpadded") << "SGk_Pn4g8J-RiyDDvGJlcg" << both;
        QTest::newRow("one pad char, padded") << "R3LDvMOfZT8g8J+RiyB+fj4=" << one;
        QTest::newRow("one pad char, unpadded") << "R3LDvMOfZT8g8J+RiyB+fj4" << one;
        // "\\r\\n" here are JSON escapes: the decoded JSON text holds real CR and LF characters.
        QTest::newRow("wrapped with CRLF") << "SGk/Pn4g\\r\\n8J+RiyDD\\r\\nvGJlcg==\\r\\n" << both;
        QTest::newRow("wrapped with LF, URL-safe") << "SGk_Pn4g8J-R\\niyDDvGJlcg\\n" << both;
        // With the line breaks dropped nothing is left to decode, which is an empty body and not
        // an error. QCOMPARE takes a null and an empty QString as equal.
        QTest::newRow("only line breaks") << "\\r\\n" << QString();
    }

    void bodyEncodings()
    {
        QFETCH(QString, encoded);
        QFETCH(QString, text);
        // A single arg call fills every %1, so both bodies get the same encoded text and must
        // decode alike.
        const QByteArray json = QStringLiteral(R"({"text_data":"%1","text_html":"%1"})").arg(encoded).toUtf8();
        const EmailPtr email = Email::fromJson(parse(json.constData()));
        QCOMPARE(email->textData(), text);
        QCOMPARE(email->textHtml(), text);
    }

    // Each row breaks one rule, and the record as a whole must then be refused with an error that
    // names the key. A bad element in a list of strings is reported under the list's key ("tags"),
    // a bad value inside an attachment or a nested reply under the inner key ("size", "subject").
    void malformedRecordsFail_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("key"); // the error must name it
        QTest::newRow("number subject") << QByteArray(R"({"subject":3})") << "subject";
        QTest::newRow("object id") << QByteArray(R"({"_id":{}})") << "_id";
        QTest::newRow("tags not an array") << QByteArray(R"({"tags":"INBOX"})") << "tags";
        QTest::newRow("tag not a string") << QByteArray(R"({"tags":["INBOX",1]})") << "tags";
        QTest::newRow("labels with null") << QByteArray(R"({"google_labels":[null]})") << "google_labels";
        QTest::newRow("bad base64 char") << QByteArray(R"({"text_data":"@@@@"})") << "text_data";
        // Five characters are one full group and one left over. That one carries 6 bits, too few
        // for a byte.
        QTest::newRow("base64 one char short of a byte") << QByteArray(R"({"text_data":"YWJjZ"})") << "text_data";
        // Padding may be left out altogether, but where it is present its length must fit: "YQ"
        // holds one byte and needs "==".
        QTest::newRow("base64 padding too short") << QByteArray(R"({"text_data":"YQ="})") << "text_data";
        QTest::newRow("base64 padding too long") << QByteArray(R"({"text_data":"YWI=="})") << "text_data";
        QTest::newRow("base64 padding on whole groups") << QByteArray(R"({"text_data":"YWJj=="})") << "text_data";
        QTest::newRow("base64 padding inside") << QByteArray(R"({"text_data":"YQ==YQ=="})") << "text_data";
        // '_' belongs to the URL-safe alphabet and '+' to the standard one. Each is accepted in
        // bodyEncodings, but not both in one body.
        QTest::newRow("base64 both alphabets") << QByteArray(R"({"text_data":"SGk_Pn4g8J+R"})") << "text_data";
        // Only line breaks are skipped in a body, as the wrapped rows of bodyEncodings show. A
        // space is an error.
        QTest::newRow("base64 with a space") << QByteArray(R"({"text_data":"YW Jj"})") << "text_data";
        QTest::newRow("base64 with a non-ASCII letter") << QByteArray(R"({"text_html":"YWJé"})") << "text_html";
        // The Base64 itself is well formed and decodes to the byte FF, which never occurs in
        // UTF-8. The decoded bytes are therefore checked as well.
        QTest::newRow("base64 of bad utf8") << QByteArray(R"({"text_html":"/w=="})") << "text_html";
        QTest::newRow("attachments not an array") << QByteArray(R"({"attachments":{}})") << "attachments";
        QTest::newRow("attachment not an object") << QByteArray(R"({"attachments":[1]})") << "attachments";
        QTest::newRow("fractional size") << QByteArray(R"({"attachments":[{"size":1.5}]})") << "size";
        QTest::newRow("string size") << QByteArray(R"({"attachments":[{"size":"12"}]})") << "size";
        QTest::newRow("filename number") << QByteArray(R"({"attachments":[{"filename":1}]})") << "filename";
        // A nested reply is read as strictly as the message around it, so one bad field in it
        // fails the outer record too.
        QTest::newRow("nested reply with bad field") << QByteArray(R"({"reply":{"subject":false}})") << "subject";
        QTest::newRow("user number") << QByteArray(R"({"user":7})") << "user";
        // A lone surrogate has no UTF-8 form: "\ud800" and "\ud801" would become one key on disk.
        QTest::newRow("id with a lone surrogate") << QByteArray(R"({"_id":"\ud800"})") << "_id";
        QTest::newRow("id with a lone low surrogate") << QByteArray(R"({"_id":"a\udc00"})") << "_id";
    }

    // Two escapes that form a surrogate pair are one character, here U+1F600, and make a valid id.
    // Only a surrogate without its partner is refused, and only in the id of the outer message.
    void idsMayHoldAnyCharacter()
    {
        QCOMPARE(Email::fromJson(parse(R"({"_id":"\ud83d\ude00"})"))->id, QStringLiteral("\U0001F600"));
        // A replied-to message is not stored under its id: its id is kept as it comes.
        const EmailPtr email = Email::fromJson(parse(R"({"_id":"m","reply":{"_id":"\ud800"}})"));
        QCOMPARE(std::get<EmailPtr>(email->reply())->id, QString(QChar(0xD800)));
    }

    // The column "replies" counts the messages nested below m0 and "kept" how many of them remain
    // as whole records, so m0 itself is in neither number.
    void longReplyChainsAreCut_data()
    {
        QTest::addColumn<int>("replies");
        QTest::addColumn<bool>("lastHasId");
        QTest::addColumn<int>("kept");
        QTest::addColumn<QString>("cutTo"); // the reply of the last message kept; empty: none
        QTest::newRow("at the bound") << Email::MaxReplyDepth << true << Email::MaxReplyDepth << QString();
        // The message just past the bound is reduced to its id: the last one kept, m followed by
        // MaxReplyDepth, has a text reply naming the next.
        QTest::newRow("one more") << Email::MaxReplyDepth + 1 << true << Email::MaxReplyDepth
                                  << QStringLiteral("m%1").arg(Email::MaxReplyDepth + 1);
        QTest::newRow("500") << 500 << true << Email::MaxReplyDepth << QStringLiteral("m%1").arg(Email::MaxReplyDepth + 1);
        // The message to be cut off has no id to name it by, so the last one kept ends with no
        // reply at all.
        QTest::newRow("cut at a message without an id") << Email::MaxReplyDepth + 1 << false << Email::MaxReplyDepth << QString();
    }

    void longReplyChainsAreCut()
    {
        // m0 answers m1, which answers m2, ...: the record is kept, the chain cut where the local
        // store would stop reading it, the last message kept naming the next by its id.
        QFETCH(int, replies);
        QFETCH(bool, lastHasId);
        QFETCH(int, kept);
        QFETCH(QString, cutTo);
        // The JSON is built from the innermost message outwards. With replies = 2 it starts as
        // {"_id":"m2"}, is wrapped as the reply of m1, and that as the reply of m0. Without an id
        // the innermost message has only a subject.
        QByteArray json = lastHasId ? "{\"_id\":\"m" + QByteArray::number(replies) + "\"}" : QByteArray("{\"subject\":\"s\"}");
        for (int n = replies - 1; n >= 0; --n)
            json = "{\"_id\":\"m" + QByteArray::number(n) + "\",\"reply\":" + json + "}";
        const EmailPtr email = Email::fromJson(QJsonDocument::fromJson(json).object());
        EmailPtr last = email;
        int depth = 0;
        // Walks down while the reply is a whole message and stops at a text or at none. The
        // pointer leads into the loop's own copy of the reply, so last must take the message
        // before the loop step overwrites that copy.
        for (tovira::email::Reply reply = last->reply(); const EmailPtr *replied = std::get_if<EmailPtr>(&reply); reply = last->reply()) {
            last = *replied;
            ++depth;
        }
        QCOMPARE(depth, kept);
        // The messages are numbered from m0, so the last one reached after "kept" steps carries
        // that same number.
        QCOMPARE(last->id, QStringLiteral("m%1").arg(kept));
        if (cutTo.isEmpty())
            QVERIFY(std::holds_alternative<std::monostate>(last->reply()));
        else
            QCOMPARE(std::get<QString>(last->reply()), cutTo);
    }

    // Passes only when fromJson throws a RecordError. The key is searched for with its quotes, so
    // a longer key that merely contains it does not match.
    void malformedRecordsFail()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, key);
        try {
            // These rows do not go through parse. JSON that Qt cannot read would become an empty
            // object, which fromJson accepts, so a broken row ends at QFAIL instead of passing.
            Email::fromJson(QJsonDocument::fromJson(json).object());
            QFAIL("expected a RecordError");
        } catch (const RecordError &error) {
            QVERIFY2(error.message().contains(QLatin1Char('"') + key + QLatin1Char('"')), qPrintable(error.message()));
        }
    }

    // A missing or null size is 0. Three billion is above 2147483647, the largest 32-bit signed
    // value, so the size has to be kept in 64 bits all the way.
    void attachmentSize()
    {
        QCOMPARE(Attachment::fromJson(parse(R"({"filename":"a"})")).size, 0);
        QCOMPARE(Attachment::fromJson(parse(R"({"size":null})")).size, 0);
        QCOMPARE(Attachment::fromJson(parse(R"({"size":3000000000})")).size, Q_INT64_C(3000000000));
    }

    // The preview, subject and date share one compact block: each text set reads back as it was set,
    // whatever the others hold and in whatever order they are set, a lone surrogate included.
    void listTextsReadBackAsSet_data()
    {
        QTest::addColumn<QStringList>("texts"); // preview, subject, date
        // A high surrogate followed by a plain letter: a QString can hold it, but it has no UTF-8
        // form, so it would be lost if the texts were kept as UTF-8 alone.
        const QString lone = QString(QChar(0xd800)) + QStringLiteral("x");
        QTest::newRow("plain") << QStringList{QStringLiteral("Hello"), QStringLiteral("Re: hi"), QStringLiteral("2026-01-02T03:04:05Z")};
        QTest::newRow("empty") << QStringList{QString(), QString(), QString()};
        QTest::newRow("one empty") << QStringList{QStringLiteral("p"), QString(), QStringLiteral("d")};
        // The escape puts a real NUL inside the preview. QStringLiteral takes its length from the
        // array, so "end" is part of the text and must not be cut off on reading back.
        QTest::newRow("wide and nul") << QStringList{QStringLiteral("مرحبا 😀\u0000end"), QStringLiteral("東京 ☀"), QStringLiteral("ö")};
        QTest::newRow("lone surrogate") << QStringList{QStringLiteral("Grüße"), lone, QStringLiteral("date")};
        QTest::newRow("lone surrogate last") << QStringList{QStringLiteral("a"), QStringLiteral("b"), lone};
        // The backend's own date form is written again from its instant; every other text is kept.
        QTest::newRow("backend date") << QStringList{QStringLiteral("p"), QStringLiteral("s"), QStringLiteral("2026-11-25T12:44:00.000Z")};
        // This row and the three after it differ from the backend's form only slightly: no
        // milliseconds, a leading space, an offset, no zone. Writing them again from the instant
        // would change the text, so they must be kept as they are.
        QTest::newRow("date without ms") << QStringList{QStringLiteral("p"), QStringLiteral("s"), QStringLiteral("2026-11-25T12:44:00Z")};
        QTest::newRow("date with space") << QStringList{QStringLiteral("p"), QStringLiteral("s"), QStringLiteral(" 2026-11-25T12:44:00.000Z")};
        QTest::newRow("date with offset") << QStringList{QStringLiteral("p"), QStringLiteral("s"), QStringLiteral("2026-11-25T12:44:00.000+01:00")};
        QTest::newRow("local date") << QStringList{QStringLiteral("p"), QStringLiteral("s"), QStringLiteral("2026-11-25T12:44:00.000")};
        // Dates near the edges of the backend's form, which the box's reader reads from their bytes.
        const auto dated = [](const char *date) { return QStringList{QStringLiteral("p"), QStringLiteral("s"), QString::fromLatin1(date)}; };
        QTest::newRow("leap day") << dated("2024-02-29T23:59:59.999Z");
        // A year divisible by 100 is a leap year only if 400 divides it as well, so 2100 has no 29
        // February while 2000 does. The impossible date must still read back as it was written.
        QTest::newRow("no leap day in 2100") << dated("2100-02-29T00:00:00.000Z");
        QTest::newRow("leap day in 2000") << dated("2000-02-29T00:00:00.000Z");
        QTest::newRow("day 31 of a 30-day month") << dated("2026-04-31T00:00:00.000Z");
        QTest::newRow("month 13") << dated("2026-13-01T00:00:00.000Z");
        QTest::newRow("day 0") << dated("2026-01-00T00:00:00.000Z");
        QTest::newRow("hour 24") << dated("2026-11-25T24:00:00.000Z");
        // QTime knows the seconds 0 to 59 only, so second 60 cannot be written again from an
        // instant and the text itself must survive.
        QTest::newRow("leap second") << dated("2016-12-31T23:59:60.000Z");
        QTest::newRow("minute 60") << dated("2026-11-25T12:60:00.000Z");
        QTest::newRow("before 1970") << dated("1969-12-31T23:59:59.999Z");
        QTest::newRow("year 1600") << dated("1600-03-01T00:00:00.000Z");
        QTest::newRow("year 1601") << dated("1601-01-01T00:00:00.000Z");
        QTest::newRow("lower-case z") << dated("2026-11-25T12:44:00.000z");
        QTest::newRow("a letter for a digit") << dated("2026-11-2xT12:44:00.000Z");
        // QString::fromUtf8 drops a byte order mark at the start of its input. Here the mark is
        // part of each text and must still be there after the way through UTF-8 bytes.
        QTest::newRow("byte order mark") << QStringList{QStringLiteral("\uFEFFp"), QStringLiteral("\uFEFFs"), QStringLiteral("\uFEFF2026-11-25T12:44:00.000Z")};
    }

    void listTextsReadBackAsSet()
    {
        QFETCH(QStringList, texts);
        // Compares all three texts at once, because setting one of them could damage its
        // neighbours. A failed QCOMPARE returns only from the lambda: the test counts as failed,
        // but the code after the call still runs.
        const auto check = [&](const Email &email, const QStringList &expected) {
            QCOMPARE(email.emailPreview(), expected.at(0));
            QCOMPARE(email.subject(), expected.at(1));
            QCOMPARE(email.receivedDate(), expected.at(2));
            QCOMPARE(email.received().instant, Email::parsedDate(expected.at(2)).instant);
        };
        // Set at once, as the box's reader does, they make the same block.
        Email atOnce;
        atOnce.setListTexts(texts.at(0), texts.at(1), texts.at(2));
        check(atOnce, texts);
        Email oneByOne;
        oneByOne.setEmailPreview(texts.at(0));
        oneByOne.setSubject(texts.at(1));
        oneByOne.setReceivedDate(texts.at(2));
        QCOMPARE(atOnce.packedTexts(), oneByOne.packedTexts());
        // From the texts' UTF-8 bytes, as the box stores them (which holds no lone surrogate): the same.
        if (texts.at(0).isValidUtf16() && texts.at(1).isValidUtf16() && texts.at(2).isValidUtf16()) {
            // Rows with a lone surrogate skip this part, since toUtf8 would replace it and the
            // texts could not come back equal.
            const QByteArray utf8[3] = {texts.at(0).toUtf8(), texts.at(1).toUtf8(), texts.at(2).toUtf8()};
            Email fromBytes;
            fromBytes.setListTextsFromUtf8(utf8[0], utf8[1], utf8[2]);
            check(fromBytes, texts);
            QCOMPARE(fromBytes.packedTexts(), atOnce.packedTexts());
            const Email::ReceivedDate &read = fromBytes.received();
            const Email::ReceivedDate &parsed = atOnce.received();
            // The date read from bytes must agree with the one read from text in every part, not
            // only in its instant, as "valid", "utc" and "weekday" are separate values.
            QCOMPARE(read.valid, parsed.valid);
            QCOMPARE(read.utc, parsed.utc);
            QCOMPARE(read.instant, parsed.instant);
            QCOMPARE(read.weekday, parsed.weekday);
        }

        // One order goes from the first text to the last, the other begins with the date. A text
        // is thus replaced both while its neighbours are still old and after they have changed.
        const int orders[2][3] = {{0, 1, 2}, {2, 0, 1}};
        for (const auto &order : orders) {
            Email email;
            email.setEmailPreview(QStringLiteral("old preview"));
            email.setSubject(QStringLiteral("old subject"));
            email.setReceivedDate(QStringLiteral("old date"));
            QStringList expected{QStringLiteral("old preview"), QStringLiteral("old subject"), QStringLiteral("old date")};
            for (const int which : order) {
                if (which == 0)
                    email.setEmailPreview(texts.at(0));
                else if (which == 1)
                    email.setSubject(texts.at(1));
                else
                    email.setReceivedDate(texts.at(2));
                // Only the text just set changes in the expected list. In the row "plain" the
                // preview shrinks from 11 characters to 5, and "old subject" and "old date" must
                // still be read whole.
                expected[which] = texts.at(which);
                check(email, expected);
            }
            // Set again, shorter: the texts after it move back.
            email.setEmailPreview(QStringLiteral("p"));
            expected[0] = QStringLiteral("p");
            check(email, expected);
            // Changing a copy must not reach the message it was copied from, so the two may not
            // share a block that is written in place.
            Email copy = email;
            copy.setSubject(QStringLiteral("copy"));
            check(email, expected);
        }
    }

    // A date in the backend's form is left out of the block and written again from its instant: it
    // must read back as Qt writes that instant, from year 0 to 9999, leap days and times before 1970
    // included.
    void backendDatesReadBack_data()
    {
        // The values are milliseconds since 1970 in UTC. Minus one is 1969-12-31T23:59:59.999Z,
        // 951782400000 is the start of 2000-02-29 and 253402300799999 the last millisecond of
        // 9999. Negative values matter because division in C++ rounds towards zero, not down to
        // the earlier day.
        QTest::addColumn<qint64>("instant");
        QTest::newRow("epoch") << qint64(0);
        QTest::newRow("just before") << qint64(-1);
        QTest::newRow("leap day 2000") << qint64(951782400000);
        QTest::newRow("leap day 2024 end") << qint64(1709251199999);
        QTest::newRow("1900") << qint64(-2208988800000);
        QTest::newRow("year 1") << qint64(-62135596800000);
        QTest::newRow("year 0") << qint64(-62167219200000);
        QTest::newRow("end of 9999") << qint64(253402300799999);
        QTest::newRow("mail") << qint64(1764074640000);
    }

    void backendDatesReadBack()
    {
        QFETCH(qint64, instant);
        // The instant and a spread of others around it.
        for (qint64 step : {qint64(0), qint64(86399999), qint64(-3600001), qint64(40000000000), qint64(-40000000000)}) {
            // The steps are a day less one millisecond, an hour and a millisecond back, and about
            // 463 days either way, so they cross days, months and years. Those that leave the
            // four-digit years are skipped: from the end of 9999, both steps forward fall in the
            // year 10000.
            const QDateTime date = QDateTime::fromMSecsSinceEpoch(instant + step, Qt::UTC);
            if (date.date().year() < 0 || date.date().year() > 9999)
                continue;
            const QString text = date.toString(Qt::ISODateWithMs);
            Email email;
            email.setSubject(QStringLiteral("s"));
            email.setReceivedDate(text);
            QCOMPARE(email.receivedDate(), text);
            QCOMPARE(email.received().instant, instant + step);
            QCOMPARE(email.packedTexts().size(), 1); // the subject alone: the date is not kept as text
            // Read from its bytes, as the box's reader reads it: the same instant, day and block.
            Email fromBytes;
            fromBytes.setListTextsFromUtf8({}, "s", text.toLatin1());
            QCOMPARE(fromBytes.receivedDate(), text);
            QCOMPARE(fromBytes.received().instant, instant + step);
            // Taken from the UTC date, so the weekday does not depend on the time zone of the
            // machine that runs the test.
            QCOMPARE(int(fromBytes.received().weekday), date.date().dayOfWeek());
            QCOMPARE(fromBytes.packedTexts(), email.packedTexts());
        }
    }

    // The parsed date keeps a number, not a QDateTime: it must give back what parseReceivedDate
    // reads, in the same kind of time, and follow the text when it changes.
    void receivedDateAsParsed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<Qt::TimeSpec>("spec");
        QTest::newRow("utc") << QStringLiteral("2026-11-25T12:44:00.000Z") << true << Qt::UTC;
        // A date with an offset is converted to UTC: 23:30 at +05:00 becomes 18:30 UTC. A date
        // without a zone, as in the next two rows, is read as local time.
        QTest::newRow("offset") << QStringLiteral("2026-11-25T23:30:00+05:00") << true << Qt::UTC;
        QTest::newRow("local") << QStringLiteral("2026-11-25T12:44:00") << true << Qt::LocalTime;
        QTest::newRow("space") << QStringLiteral("2026-12-14 09:30:00") << true << Qt::LocalTime;
        // The kind of time in this row and the next only fills the column: the test returns before
        // comparing it when the date is not valid.
        QTest::newRow("no date") << QStringLiteral("yesterday") << false << Qt::LocalTime;
        QTest::newRow("empty") << QString() << false << Qt::LocalTime;
    }

    void receivedDateAsParsed()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(Qt::TimeSpec, spec);
        const EmailPtr email = Email::empty();
        // 2001-01-01 was a Monday, hence weekday 1. The date is read once before the text changes,
        // so a parsed value left over from the first text would show in the checks that follow.
        email->setReceivedDate(QStringLiteral("2001-01-01T00:00:00Z"));
        QCOMPARE(email->received().weekday, 1);
        email->setReceivedDate(text);
        const Email::ReceivedDate &received = email->received();
        const QDateTime expected = tovira::utils::parseReceivedDate(text);
        QCOMPARE(received.valid, valid);
        QCOMPARE(received.dateTime().isValid(), valid);
        if (!valid) {
            // An invalid date has instant 0, which is also the instant of 1970-01-01, so only
            // "valid" tells the two apart. Weekday 0 lies outside Qt's range of 1 to 7.
            QCOMPARE(received.instant, 0);
            QCOMPARE(received.weekday, 0);
            return;
        }
        QCOMPARE(received.dateTime(), expected);
        // QDateTime's equality compares the moment and not the kind of time, so a UTC value would
        // equal a local one for the same instant. The kind needs its own check.
        QCOMPARE(received.dateTime().timeSpec(), spec);
        QCOMPARE(received.instant, expected.toMSecsSinceEpoch());
        QCOMPARE(int(received.weekday), expected.date().dayOfWeek());
    }

    void emptyMessage()
    {
        // Each call makes a new message, so one caller may change what it got, as
        // receivedDateAsParsed does, without another seeing it.
        const EmailPtr empty = Email::empty();
        QVERIFY(empty->id.isEmpty());
        QCOMPARE(empty->user, QStringLiteral("defaultUserId"));
        QVERIFY(std::holds_alternative<std::monostate>(empty->reply()));
        QVERIFY(Email::empty() != empty); // identity, not value equality
    }

    // The id is written as "id", although fromJson reads it from "_id". The provider, the sender
    // name and the HTML body are set in the source record but do not appear in the output.
    void toJsonKeysAndValues()
    {
        const EmailPtr email = Email::fromJson(
            parse(R"({"_id":"m1","reply":"orig","text_data":"aMOp","provider":"GMAIL","sender_name":"A","text_html":"aQ=="})"));
        const OrderedJson json = email->toJson();
        QStringList keys;
        // OrderedJson keeps the keys in the order they were written, while QJsonObject would sort
        // them. The order is part of what is tested, and the positions used below, 0, 12 and 16,
        // depend on it.
        for (const auto &[key, value] : json)
            keys << key;
        QCOMPARE(keys, QStringList({"id", "email_preview", "thread_id", "subject", "delivered_to", "reply_to",
                                    "received_from", "received_date", "cc", "bcc", "google_labels", "attachments",
                                    "text_data", "user", "tags", "provider_email_id", "reply"}));
        QCOMPARE(json[0].second.toString(), QStringLiteral("m1"));
        QCOMPARE(json[12].second.toString(), QStringLiteral("aMOp")); // "hé", re-encoded with padding
        // The reply is stored as the Reply variant itself, not as JSON text, so it has to be taken
        // out with value<Reply>() and then by its alternative.
        QCOMPARE(std::get<QString>(json[16].second.value<Reply>()), QStringLiteral("orig"));
    }

    // The tags are compared exactly, upper case included: "INBOX" is spelled as it is in the tags
    // of the record in readsEveryField.
    void folderTags()
    {
        QCOMPARE(folderTag(SelectedEmailMenu::Inbox), QStringLiteral("INBOX"));
        QCOMPARE(folderTag(SelectedEmailMenu::Sent), QStringLiteral("SENT"));
        QCOMPARE(folderTag(SelectedEmailMenu::Trash), QStringLiteral("TRASH"));
        QCOMPARE(folderTag(SelectedEmailMenu::Draft), QStringLiteral("DRAFT"));
        QCOMPARE(folderTag(SelectedEmailMenu::Spam), QStringLiteral("SPAM"));
    }
};

// Runs on a QCoreApplication, so the test needs no display. A test that uses widgets or other GUI
// classes would need QTEST_MAIN instead.
QTEST_GUILESS_MAIN(RecordsTest)
#include "tst_records.moc"
