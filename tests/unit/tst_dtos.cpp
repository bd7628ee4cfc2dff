// Request bodies and paths of the mail API: the exact JSON of send, reply and draft bodies (key order,
// nulls, attachments), reading attached files, attachment answers, and every endpoint path.

#include "AwaitTask.h"
#include "domain/api/EmailEndpoint.h"
#include "domain/email/RecordError.h"
#include "domain/email/dtos/AttachmentResponse.h"
#include "domain/email/dtos/DraftEmailDto.h"
#include "domain/email/dtos/SendEmailDto.h"

#include <QCoroTask>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace tovira;
using api::EmailEndpoint;
using email::AttachmentResponse;
using email::DraftEmailDto;
using email::PickedFile;
using email::SendEmailDto;

namespace {

// Builds send and draft bodies from a QVariantMap form and a list of picked files, waits for the
// coroutines with awaitTask, and compares the serialised bytes, so key order and nulls count as
// well as values. Wrong form values must surface as RecordError and unreadable files as
// FileReadError, both thrown through awaitTask. Attachment answers go the other way, from JSON
// into an object and back, and endpoint paths are compared as plain strings. FullForm is the
// common starting point: rows derive variants from it through helpers that edit a copy. Files on
// disk live in one temporary directory shared by the tests.
const QVariantMap FullForm{{"to", "ann@example.com, bob@example.com"},
                           {"cc", "cid@example.com"},
                           {"bcc", "dee@example.com"},
                           {"subject", "Lunch?"},
                           {"message", "Noon at the usual place."},
                           {"email_provider", "GMAIL"},
                           {"send_from", "me@gmail.com"}};

// The form is taken by value, so the caller's map stays as it was; removing a key that is not
// there does nothing.
QVariantMap without(QVariantMap form, const QStringList &keys)
{
    for (const QString &key : keys)
        form.remove(key);
    return form;
}

// Replaces the value if the key exists. Passing QVariant() keeps the key with a null value, which
// is a different input from a key taken out by without.
QVariantMap with(QVariantMap form, const QString &key, const QVariant &value)
{
    form.insert(key, value);
    return form;
}

} // namespace

class DtosTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Returns the full path, or an empty string if the file cannot be opened. The QFile closes
    // when the function returns, so the bytes are flushed before a DTO reads them. Reusing a name
    // overwrites the earlier content.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(bytes);
        return file.fileName();
    }

private slots:
    void sendBodies_data()
    {
        QTest::addColumn<QVariantMap>("form");
        QTest::addColumn<QByteArray>("json");
        // The expected keys are not in alphabetical order. QJsonObject sorts its keys, so a body
        // put together through one would fail this byte comparison.
        QTest::newRow("everything")
            << FullForm
            << QByteArray(
                   R"({"to":"ann@example.com, bob@example.com","cc":"cid@example.com","bcc":"dee@example.com",)"
                   R"("subject":"Lunch?","message":"Noon at the usual place.","email_provider":"GMAIL",)"
                   R"("send_from":"me@gmail.com","attachments":[]})");
        // The missing values are not treated alike: "to" becomes an empty string, while cc, bcc
        // and subject become null.
        QTest::newRow("only the required values")
            << without(FullForm, {"to", "cc", "bcc", "subject"})
            << QByteArray(
                   R"({"to":"","cc":null,"bcc":null,"subject":null,"message":"Noon at the usual place.",)"
                   R"("email_provider":"GMAIL","send_from":"me@gmail.com","attachments":[]})");
        // Covers two kinds of null, an invalid QVariant and one holding nullptr. Both give the
        // same result as a missing key: null for cc, an empty string for "to".
        QTest::newRow("null values are absent")
            << with(with(FullForm, "cc", QVariant()), "to", QVariant::fromValue(nullptr))
            << QByteArray(
                   R"({"to":"","cc":null,"bcc":"dee@example.com","subject":"Lunch?","message":"Noon at the usual place.",)"
                   R"("email_provider":"GMAIL","send_from":"me@gmail.com","attachments":[]})");
        // An empty subject is sent as "", not as the null that a missing subject gives.
        QTest::newRow("empty texts stay texts")
            << with(with(FullForm, "subject", ""), "message", "")
            << QByteArray(
                   R"({"to":"ann@example.com, bob@example.com","cc":"cid@example.com","bcc":"dee@example.com",)"
                   R"("subject":"","message":"","email_provider":"GMAIL","send_from":"me@gmail.com","attachments":[]})");
        QTest::newRow("text that needs escaping")
            << with(FullForm, "message", "line 1\n\"quoted\" \\ é 😀")
            << QByteArray(
                   R"({"to":"ann@example.com, bob@example.com","cc":"cid@example.com","bcc":"dee@example.com",)"
                   R"("subject":"Lunch?","message":)"
                   "\"line 1\\n\\\"quoted\\\" \\\\ é 😀\""
                   R"(,"email_provider":"GMAIL","send_from":"me@gmail.com","attachments":[]})");
    }

    void sendBodies()
    {
        QFETCH(QVariantMap, form);
        QFETCH(QByteArray, json);
        const SendEmailDto dto = awaitTask(SendEmailDto::jsonWithAttachments(form, {}));
        QCOMPARE(dto.toJson().toJson(), json);
    }

    void sendBodyNeedsItsRequiredTexts_data()
    {
        QTest::addColumn<QVariantMap>("form");
        QTest::addColumn<QString>("key");
        // Each required key is tried missing, null and as a number. The number 5 must be refused,
        // not turned into the text "5".
        for (const char *key : {"message", "email_provider", "send_from"}) {
            QTest::addRow("%s missing", key) << without(FullForm, {key}) << key;
            QTest::addRow("%s null", key) << with(FullForm, key, QVariant()) << key;
            QTest::addRow("%s a number", key) << with(FullForm, key, 5) << key;
        }
        // Optional keys may be left out, but a value that is present still has to be text.
        QTest::newRow("cc a list") << with(FullForm, "cc", QStringList{"a@b"}) << "cc";
        QTest::newRow("to a boolean") << with(FullForm, "to", true) << "to";
    }

    void sendBodyNeedsItsRequiredTexts()
    {
        QFETCH(QVariantMap, form);
        QFETCH(QString, key);
        try {
            awaitTask(SendEmailDto::jsonWithAttachments(form, {}));
            // Reached only if no exception was thrown. An exception of another type is not caught
            // below and fails the test too.
            QFAIL("a body was built");
        } catch (const email::RecordError &error) {
            // The message has to name the offending key, so an error about some other field does
            // not pass.
            QVERIFY2(error.message().contains(key), qPrintable(error.message()));
        }
    }

    void draftBodies_data()
    {
        QTest::addColumn<QVariantMap>("form");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("only a subject")
            << QVariantMap{{"subject", "Plans"}}
            << QByteArray(
                   R"({"to":null,"cc":null,"bcc":null,"subject":"Plans","message":null,"email_provider":null,)"
                   R"("send_from":null,"attachments":[]})");
        // A draft has no required values, so an empty form is accepted. Its "to" is null, where a
        // send body would hold an empty string.
        QTest::newRow("nothing")
            << QVariantMap{}
            << QByteArray(
                   R"({"to":null,"cc":null,"bcc":null,"subject":null,"message":null,"email_provider":null,)"
                   R"("send_from":null,"attachments":[]})");
        QTest::newRow("everything")
            << FullForm
            << QByteArray(
                   R"({"to":"ann@example.com, bob@example.com","cc":"cid@example.com","bcc":"dee@example.com",)"
                   R"("subject":"Lunch?","message":"Noon at the usual place.","email_provider":"GMAIL",)"
                   R"("send_from":"me@gmail.com","attachments":[]})");
    }

    void draftBodies()
    {
        QFETCH(QVariantMap, form);
        QFETCH(QByteArray, json);
        QCOMPARE(awaitTask(DraftEmailDto::jsonWithAttachments(form, {})).toJson().toJson(), json);
    }

    void draftRefusesValuesThatAreNotText()
    {
        QVERIFY_THROWS_EXCEPTION(email::RecordError,
                                 awaitTask(DraftEmailDto::jsonWithAttachments({{"subject", 12}}, {})));
    }

    // Files are read concurrently but listed in the order given, each in standard padded Base64.
    void attachmentsKeepOrderAndEncoding()
    {
        // 3,000,001 bytes leave one over after groups of three, so the Base64 ends in "==". The
        // largest file is also listed first and is likely to finish reading late, which would
        // reveal a list ordered by completion.
        QByteArray large(3'000'001, '\0');
        // The values run from 0 to 250 and repeat every 251 bytes: index 35 gives 245 and index 36
        // gives 1. That period does not line up with power-of-two block sizes, so a lost or
        // swapped block would change the result.
        for (qsizetype i = 0; i < large.size(); ++i)
            large[i] = char(i * 7 % 251);
        // The length is needed because the literal contains a zero byte, where the data would
        // otherwise end. These bytes produce both + and /, the two characters that differ in the
        // URL-safe alphabet.
        const QByteArray awkward("\xfb\xff\xbf\x00\x01", 5); // "+/+/AAE=" in standard Base64
        const QList<PickedFile> files{
            PickedFile::fromPath(writeFile(QStringLiteral("big.bin"), large),
                                 QStringLiteral("application/octet-stream")),
            PickedFile::fromPath(writeFile(QStringLiteral("notes.txt"), "hello"),
                                 QStringLiteral("text/plain")),
            PickedFile::fromPath(writeFile(QStringLiteral("mystery"), awkward)),
            PickedFile::fromPath(writeFile(QStringLiteral("empty.txt"), QByteArray()),
                                 QStringLiteral("text/plain")),
            PickedFile::fromBytes(QStringLiteral("dropped/clip.png"), QByteArray("\x89PNG", 4),
                                  QStringLiteral("image/png")),
        };
        QCOMPARE(files[0].size(), qint64(large.size()));
        // For a file given as bytes, the size is the length of the data in memory.
        QCOMPARE(files[4].size(), qint64(4));

        const SendEmailDto dto = awaitTask(SendEmailDto::jsonWithAttachments(FullForm, files));
        // Reading the body back into a QJsonObject loses the key order, so these checks cover the
        // values only.
        const QJsonArray attachments =
            QJsonDocument::fromJson(dto.toJson().toJson()).object().value("attachments").toArray();
        QCOMPARE(attachments.size(), 5);
        // The last entry was created as "dropped/clip.png"; only the part after the slash is
        // listed.
        const QStringList names{"big.bin", "notes.txt", "mystery", "empty.txt", "clip.png"};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(attachments[i].toObject().value("name").toString(), names[i]);
        QCOMPARE(attachments[0].toObject().value("base64Data").toString().toLatin1(), large.toBase64());
        QCOMPARE(
            attachments[1].toObject(),
            (QJsonObject{{"name", "notes.txt"}, {"mimeType", "text/plain"}, {"base64Data", "aGVsbG8="}}));
        // A file picked without a MIME type still carries the key, with an empty string as its
        // value.
        QCOMPARE(attachments[2].toObject(),
                 (QJsonObject{{"name", "mystery"}, {"mimeType", ""}, {"base64Data", "+/+/AAE="}}));
        QCOMPARE(attachments[3].toObject().value("base64Data").toString(), QString());
        // The four bytes 89 50 4E 47 make one full group and one byte over, hence the two padding
        // signs.
        QCOMPARE(attachments[4].toObject().value("base64Data").toString(), QStringLiteral("iVBORw=="));
        // Key order inside each attachment object.
        QVERIFY(dto.attachments[1].toJson().toJson() ==
                R"({"name":"notes.txt","mimeType":"text/plain","base64Data":"aGVsbG8="})");
        // The body is compact JSON on a single line; line breaks inside texts would appear as \n
        // escapes.
        QVERIFY(!dto.toJson().toJson().contains('\n'));

        // The same files must give an equal attachment list in a draft, even when the form is
        // empty.
        const DraftEmailDto draft = awaitTask(DraftEmailDto::jsonWithAttachments({}, files));
        QCOMPARE(draft.attachments, dto.attachments);
    }

    void anUnreadableFileBuildsNothing_data()
    {
        QTest::addColumn<bool>("draft");
        QTest::newRow("send") << false;
        QTest::newRow("draft") << true;
    }

    void anUnreadableFileBuildsNothing()
    {
        QFETCH(bool, draft);
        const QList<PickedFile> files{
            PickedFile::fromPath(writeFile(QStringLiteral("ok.txt"), "fine")),
            PickedFile::fromPath(m_dir.filePath(QStringLiteral("gone.txt"))),
            PickedFile::fromPath(m_dir.path())}; // a folder cannot be read as a file
        // A missing file reports -1, which keeps it distinct from an empty file of size 0.
        QCOMPARE(files[1].size(), qint64(-1));
        try {
            if (draft)
                awaitTask(DraftEmailDto::jsonWithAttachments({}, files));
            else
                awaitTask(SendEmailDto::jsonWithAttachments(FullForm, files));
            QFAIL("a body was built");
        } catch (const email::FileReadError &error) {
            // Two of the three files fail. The error has to be about gone.txt, the earlier one in
            // the list, and not about the folder after it.
            QVERIFY2(error.message().contains(QStringLiteral("gone.txt")), qPrintable(error.message()));
        }
    }

    void attachmentAnswers_data()
    {
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<bool>("reads");
        QTest::newRow("valid") << QJsonValue(QJsonObject{{"size", 5}, {"data", "aGVsbG8="}}) << true;
        // Unknown keys are ignored, and a size of 0 with empty data is a valid answer.
        QTest::newRow("extra keys are fine")
            << QJsonValue(QJsonObject{{"size", 0}, {"data", ""}, {"name", "x"}}) << true;
        QTest::newRow("no size") << QJsonValue(QJsonObject{{"data", "aGVsbG8="}}) << false;
        QTest::newRow("no data") << QJsonValue(QJsonObject{{"size", 5}}) << false;
        QTest::newRow("size as text") << QJsonValue(QJsonObject{{"size", "5"}, {"data", ""}}) << false;
        // JSON has a single number type, so whole numbers have to be told apart from fractions by
        // value.
        QTest::newRow("size fractional") << QJsonValue(QJsonObject{{"size", 5.5}, {"data", ""}}) << false;
        QTest::newRow("size negative") << QJsonValue(QJsonObject{{"size", -1}, {"data", ""}}) << false;
        QTest::newRow("size null") << QJsonValue(QJsonObject{{"size", QJsonValue::Null}, {"data", ""}})
                                   << false;
        QTest::newRow("data a number") << QJsonValue(QJsonObject{{"size", 5}, {"data", 5}}) << false;
        QTest::newRow("data null") << QJsonValue(QJsonObject{{"size", 5}, {"data", QJsonValue::Null}})
                                   << false;
        // The object inside would read on its own, but a list around it is refused and not
        // unwrapped.
        QTest::newRow("an array") << QJsonValue(QJsonArray{QJsonObject{{"size", 5}, {"data", ""}}}) << false;
        QTest::newRow("absent") << QJsonValue(QJsonValue::Null) << false;
        QTest::newRow("text") << QJsonValue("aGVsbG8=") << false;
    }

    void attachmentAnswers()
    {
        QFETCH(QJsonValue, body);
        QFETCH(bool, reads);
        try {
            const AttachmentResponse answer = AttachmentResponse::fromJsonValue(body);
            // A malformed body should have thrown on the line above; getting here with reads false
            // fails the row.
            QVERIFY2(reads, "read although malformed");
            QCOMPARE(AttachmentResponse::fromJson(answer.toJson()), answer);
            // QJsonObject returns its keys sorted, so data comes before size whatever the order of
            // insertion. In the row with extra keys this also shows that "name" is not carried
            // over.
            QCOMPARE(answer.toJson().keys(), QStringList({"data", "size"}));
        } catch (const email::RecordError &) {
            // The opposite case: a well-formed body that throws fails here.
            QVERIFY(!reads);
        }
    }

    void endpoints_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("send") << EmailEndpoint::sendEmail().path() << "/email/send";
        QTest::newRow("reply") << EmailEndpoint::replyEmail("abc").path() << "/email/abc/reply";
        QTest::newRow("draft") << EmailEndpoint::draftEmail().path() << "/email/draft/create";
        QTest::newRow("get") << EmailEndpoint::getEmail("abc").path() << "/email/abc";
        QTest::newRow("remove tag") << EmailEndpoint::removeEmailTag("abc").path() << "/email/abc/remove-tag";
        QTest::newRow("pin") << EmailEndpoint::pinEmail("abc").path() << "/email/pin/abc";
        QTest::newRow("unpin") << EmailEndpoint::unpinEmail("abc").path() << "/email/unpin/abc";
        QTest::newRow("trash") << EmailEndpoint::trashEmail("abc").path() << "/email/trash/abc";
        QTest::newRow("move to inbox") << EmailEndpoint::moveToInbox("abc").path() << "/email/move/inbox/abc";
        QTest::newRow("delete") << EmailEndpoint::deleteEmail("abc").path() << "/email/delete/abc";
        // Both ids go into the path, the email id first and the attachment id second.
        QTest::newRow("download one") << EmailEndpoint::downloadAttachment("abc", "x1").path()
                                      << "/email/download/email/abc/attachment/x1";
        QTest::newRow("download all")
            << EmailEndpoint::downloadAttachments("abc").path() << "/email/download/email/abc/attachments";
        // Real identifiers are kept as they are.
        QTest::newRow("Gmail-style ids")
            << EmailEndpoint::downloadAttachment("18c2f0a9b1e4d5c6", "ANGjdJ8-x_Y~z.Q").path()
            << "/email/download/email/18c2f0a9b1e4d5c6/attachment/ANGjdJ8-x_Y~z.Q";
        // Anything else can never change which path is asked for.
        QTest::newRow("slash") << EmailEndpoint::replyEmail("a/b").path() << "/email/a%2Fb/reply";
        // Encoding the slashes is enough here: the whole id becomes one path segment, and the dots
        // in it are no longer a step up.
        QTest::newRow("walking up") << EmailEndpoint::replyEmail("../../admin").path()
                                    << "/email/..%2F..%2Fadmin/reply";
        // An id that is nothing but dots would itself be a dot segment, so here the dots are
        // encoded as well.
        QTest::newRow("dot-dot alone") << EmailEndpoint::getEmail("..").path() << "/email/%2E%2E";
        QTest::newRow("dot alone") << EmailEndpoint::pinEmail(".").path() << "/email/pin/%2E";
        QTest::newRow("dots inside stay") << EmailEndpoint::getEmail("a..b").path() << "/email/a..b";
        // Left as they are, ? would start a query and # a fragment, and the rest of the id would
        // drop out of the path.
        QTest::newRow("query and fragment")
            << EmailEndpoint::getEmail("a?x=1#f").path() << "/email/a%3Fx%3D1%23f";
        // Ids are taken as plain text, not as already encoded. The percent sign becomes %25, so
        // decoding once gives back a%2Fb and not a/b.
        QTest::newRow("percent") << EmailEndpoint::getEmail("a%2Fb").path() << "/email/a%252Fb";
        // The accented letter is encoded as its two UTF-8 bytes, C3 and A9, and the space as %20
        // instead of a plus sign.
        QTest::newRow("space and non-ASCII") << EmailEndpoint::getEmail("é b").path() << "/email/%C3%A9%20b";
        QTest::newRow("backslash") << EmailEndpoint::getEmail("a\\b").path() << "/email/a%5Cb";
        // An empty id is not refused; the path simply ends after the slash.
        QTest::newRow("empty") << EmailEndpoint::getEmail("").path() << "/email/";
    }

    void endpoints()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(path, expected);
    }
};

QTEST_GUILESS_MAIN(DtosTest)
#include "tst_dtos.moc"
