// The compose form's rules without its view: the address check and the validators, the Bcc typing
// rule, the attachment card texts, the request each case sends (keys, values and absent keys), the
// draft made when a form goes away, what a failed send keeps, and attaching files in quick
// succession.

#include "MailTestFixture.h"
#include "TestFiles.h"
#include "AwaitTask.h"
#include "domain/auth/JwtService.h"
#include "domain/email/EmailAddress.h"
#include "domain/email/EmailService.h"
#include "widgets/text_editor/TextEditorController.h"
#include "domain/user/UserService.h"
#include "pages/email/compose/ComposeAttachmentInfo.h"
#include "pages/email/compose/ComposeController.h"
#include "widgets/TextController.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QCoroTimer>
#include <QTimer>

using namespace tovira;
using pages::ComposeController;

namespace {

// Builds a message the way the backend describes one, for Email::fromJson. The body goes in as the
// base64 of its UTF-8 bytes, so line breaks and letters outside ASCII survive; base64 is plain
// ASCII, which is why fromLatin1 loses nothing. The date and the INBOX tag are fixed because no
// test here varies them.
QJsonObject emailJson(const QString &id, const QString &subject, const QString &from, const QString &body)
{
    return {
        {QStringLiteral("_id"), id},
        {QStringLiteral("subject"), subject},
        {QStringLiteral("received_from"), from},
        {QStringLiteral("received_date"), QStringLiteral("2024-05-01T10:00:00.000Z")},
        {QStringLiteral("text_data"), QString::fromLatin1(body.toUtf8().toBase64())},
        {QStringLiteral("tags"), QJsonArray{QStringLiteral("INBOX")}},
    };
}

// The kind of form a row opens. form() turns it into the two service flags: Reply sets only the
// replying flag, Forward only the forwarding flag, and New sets neither.
enum class Case { New, Reply, Forward };

} // namespace

// Registers the enum as a metatype so that it can be a column type in the data tables. The macro
// has to stand at global scope, which is why the anonymous namespace ends above it.
Q_DECLARE_METATYPE(Case)

class ComposeTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<MailTestFixture> m_fx;
    // form() passes raw pointers to the service, the users and the editor into each controller.
    // These members therefore have to outlive the forms and the drafts that closing a form starts.
    std::unique_ptr<user::UserService> m_users;
    // One editor is shared by all forms of a test. Text written for one form is still there when
    // the next opens, and several tests rely on that.
    std::unique_ptr<text_editor::TextEditorController> m_editor;
    // Lives for the whole run, unlike the members above, which init() builds anew for each row.
    // Files written by earlier tests stay in it.
    QTemporaryDir m_dir;

    // Opens a form on message m1 and gives the caller ownership. The selected message and the
    // flags are set first, because setUp() works out the recipient, the subject and the forwarded
    // body from them. Destroying the returned controller is what closes the form and may start a
    // draft.
    std::unique_ptr<ComposeController> form(Case kind = Case::New)
    {
        m_fx->service().updateSelectedEmail(email::Email::fromJson(
            emailJson(QStringLiteral("m1"), QStringLiteral("Plans"), QStringLiteral("ana@example.org"),
                      QStringLiteral("Line one\nLine two"))));
        // Both flags are assigned on each call, so a form opened later in the same test does not
        // inherit the kind of the one before it.
        m_fx->service().setIsReplyingEmail(kind == Case::Reply);
        m_fx->service().setIsForwardingEmail(kind == Case::Forward);
        m_fx->service().setIsComposeSelected(true);
        auto compose = std::make_unique<ComposeController>(&m_fx->service(), m_users.get(), m_editor.get());
        compose->setUp();
        return compose;
    }

    // Types into the editor: the text at the end, in bold when asked.
    void write(const QString &text, bool bold = false) { typeAtEnd(m_editor->document(), text, bold); }

    // Writes the file into m_dir and returns the path that uploadPaths() takes. The attached name
    // is the one given here.
    QString file(const QString &name, const QByteArray &bytes) { return writeTestFile(m_dir, name, bytes); }

    // The form's closing, and then whatever the draft it started did.
    void closeAndSettle(std::unique_ptr<ComposeController> compose)
    {
        // Counted before the form goes, because requests sent earlier in the test, such as a
        // failed send, are still in the list. Closing may add one request at most. A failing
        // QVERIFY in a helper records the failure but leaves only the helper, so the calling test
        // carries on.
        const int before = m_fx->transport().sent.size();
        compose.reset();
        // The draft runs asynchronously after the controller is gone. The wait keeps the event
        // loop turning so that a second, unwanted request would also show up.
        QTest::qWait(30);
        QVERIFY(m_fx->transport().sent.size() <= before + 1);
    }

private slots:
    // A failure here makes Qt Test skip all the test functions, which is right because the
    // attachment tests cannot run without the directory.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Runs before each data row, not just before each test function. The lists of requests and
    // notices therefore start empty, and tests can compare them whole.
    void init()
    {
        m_fx = std::make_unique<MailTestFixture>();
        m_users = std::make_unique<user::UserService>(std::make_unique<auth::JwtService>());
        user::User user;
        user.googleInformation = {{.id = QStringLiteral("1"), .email = QStringLiteral("me@gmail.com")},
                                  {.id = QStringLiteral("2"), .email = QStringLiteral("work@gmail.com")}};
        m_users->setCurrentUser(user);
        // The first account is the starting sender. Drafts in these tests are expected to carry
        // it, while requests() switches to the second account first to show that the choice
        // reaches the body.
        m_users->setSelectedAccountEmail(QStringLiteral("me@gmail.com"));
        m_editor = std::make_unique<text_editor::TextEditorController>(nullptr);
    }

    // Also runs after a failed row. A form still held by a test is destroyed when the test
    // function returns, and that can start a draft which works on the objects released here.
    void cleanup()
    {
        // Gives such a leftover draft a turn of the event loop while the service, the users and
        // the editor still exist.
        QTest::qWait(5);
        // Released in the reverse of the order in which init() made them.
        m_editor.reset();
        m_users.reset();
        m_fx.reset();
    }

    // ---- the address check: one row per rule ----

    void addressCheck_data()
    {
        // The columns fix the types of the values that follow. A string literal is accepted for a
        // QString column, but other values must have exactly the column's type.
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        // The longest local part and the longest label that are accepted. The rows below use them
        // as they are for the passing side and add one letter for the failing side.
        const QString local64(64, QLatin1Char('a'));
        const QString label63(63, QLatin1Char('b'));
        QTest::newRow("plain") << "ana@example.org" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("no at sign") << "ana.example.org" << false;
        QTest::newRow("nothing before the at sign") << "@example.org" << false;
        QTest::newRow("nothing after the at sign") << "ana@" << false;
        // Adds up to the longest accepted address: 64 + 1 + 63 + 1 + 63 + 1 + 58 + 3 = 254. No
        // label is over 63 and the local part is exactly 64, so the total length is the only limit
        // being tested.
        QTest::newRow("254 characters") << (QString(64, 'a') + "@" + QString(63, 'b') + "." + QString(63, 'c') + "." +
                                            QString(58, 'd') + ".ef")
                                        << true;
        // The same address with 59 instead of 58 letters in the fourth run, so 255 in all. That
        // label is still within 63, which leaves the total as the only reason to refuse it.
        QTest::newRow("255 characters") << (QString(64, 'a') + "@" + QString(63, 'b') + "." + QString(63, 'c') + "." +
                                            QString(59, 'd') + ".ef")
                                        << false;
        QTest::newRow("local part of 64") << local64 + "@example.org" << true;
        QTest::newRow("local part of 65") << local64 + "a@example.org" << false;
        QTest::newRow("atom specials") << "!#$%&'*+-/=?^_`{|}~@example.org" << true;
        QTest::newRow("dotted atoms") << "ana.lima.x@example.org" << true;
        QTest::newRow("leading dot") << ".ana@example.org" << false;
        QTest::newRow("trailing dot in local part") << "ana.@example.org" << false;
        QTest::newRow("two dots") << "ana..lima@example.org" << false;
        QTest::newRow("space in atom") << "ana lima@example.org" << false;
        QTest::newRow("comma in atom") << "ana,lima@example.org" << false;
        // The letter is U+00E9, which is 233 and so below 256, and it is refused. The next row
        // shows letters above 255 being accepted, so the rule is not simply ASCII or nothing.
        QTest::newRow("Latin-1 letter in atom") << QString::fromUtf8("jos\u00e9@example.org") << false;
        QTest::newRow("character above 255 in atom") << QString::fromUtf8("\u0436\u0435\u043d\u044f@example.org") << true;
        QTest::newRow("quoted local part") << "\"ana lima\"@example.org" << true;
        // Without the C++ escapes the local part is "a@b\"c" in quotes. The at sign inside the
        // quotes must not be taken for the separator, and the backslash keeps the inner quote from
        // ending the string. The next row drops the backslash and fails.
        QTest::newRow("quoted with at sign and escaped quote") << "\"a@b\\\"c\"@example.org" << true;
        QTest::newRow("quoted with a bare quote") << "\"a\"b\"@example.org" << false;
        QTest::newRow("unterminated quote") << "\"ana@example.org" << false;
        QTest::newRow("quoted with a control character") << "\"a\tb\"@example.org" << false;
        QTest::newRow("single label") << "ana@localhost" << false;
        QTest::newRow("label of 63") << "ana@" + label63 + ".org" << true;
        // label63 plus one more letter makes 64, one over the limit tested in the row above.
        QTest::newRow("label of 64") << "ana@" + label63 + "b.org" << false;
        QTest::newRow("hyphen inside label") << "ana@mail-box.example.org" << true;
        QTest::newRow("label starts with hyphen") << "ana@-mail.org" << false;
        QTest::newRow("label ends with hyphen") << "ana@mail-.org" << false;
        QTest::newRow("empty label") << "ana@mail..org" << false;
        QTest::newRow("trailing dot in domain") << "ana@example.org." << false;
        QTest::newRow("underscore in label") << "ana@mail_box.org" << false;
        QTest::newRow("character above 255 in label") << QString::fromUtf8("ana@\u043f\u0440\u0438\u043c\u0435\u0440.org") << true;
        // Only the last label is barred from being all digits: 123 passes as the first label in
        // the next row, and o2 passes as the last one because it has a letter.
        QTest::newRow("last label digits only") << "ana@example.123" << false;
        QTest::newRow("digits before a letter label") << "ana@123.example" << true;
        QTest::newRow("last label with a digit") << "ana@example.o2" << true;
        QTest::newRow("IPv4 literal") << "ana@[192.168.0.1]" << true;
        QTest::newRow("IPv4 literal part over 255") << "ana@[192.168.0.256]" << false;
        QTest::newRow("IPv4 literal with three parts") << "ana@[192.168.0]" << false;
        // Without brackets this is read as a domain name, and its last label, 1, is digits only.
        QTest::newRow("IPv4 without brackets") << "ana@192.168.0.1" << false;
        QTest::newRow("IPv6 literal") << "ana@[IPv6:2001:db8:0:0:0:0:0:1]" << true;
        QTest::newRow("IPv6 prefix in lower case") << "ana@[ipv6:2001:db8::1]" << true;
        // The prefix is "ipv6:" and what remains is "::", the address whose groups are all left
        // out. The prefix is matched in any of the three spellings used in these rows.
        QTest::newRow("IPv6 compressed to nothing") << "ana@[ipv6:::]" << true;
        QTest::newRow("IPv6 with IPv4 ending") << "ana@[IPV6:::ffff:192.168.0.1]" << true;
        QTest::newRow("IPv6 with two gaps") << "ana@[ipv6:2001::db8::1]" << false;
        QTest::newRow("IPv6 with nine groups") << "ana@[ipv6:1:2:3:4:5:6:7:8:9]" << false;
        QTest::newRow("IPv6 group of five digits") << "ana@[ipv6:12345::1]" << false;
        QTest::newRow("IPv6 without its prefix") << "ana@[2001:db8::1]" << false;
        // The check does not trim and does not split. Both are left to the callers, and the Bcc
        // validator does them for its list.
        QTest::newRow("surrounding space") << " ana@example.org" << false;
        QTest::newRow("two addresses") << "ana@example.org, bo@example.org" << false;
    }

    void addressCheck()
    {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        QCOMPARE(email::isValidEmailAddress(address), valid);
    }

    void validators_data()
    {
        // To takes exactly one address, while Bcc takes a list separated by commas. An empty To is
        // an error only when Bcc is empty too.
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("bcc");
        QTest::addColumn<QString>("toError");
        QTest::addColumn<QString>("bccError");
        // The expected texts are taken from the validators' own functions, so a change of wording
        // does not break these rows; what they pin is which error appears.
        const QString missing = email::validation::toMissingText();
        const QString invalid = email::validation::toInvalidText();
        const QString list = email::validation::bccInvalidText();
        QTest::newRow("one address in To") << "ana@example.org" << "" << "" << "";
        QTest::newRow("both empty") << "" << "" << missing << "";
        QTest::newRow("only Bcc") << "" << "bo@example.org" << "" << "";
        // The same text in both fields gives opposite results: as To it is not one address, as Bcc
        // it is a list of two good ones.
        QTest::newRow("two addresses") << "ana@example.org, bo@example.org" << "ana@example.org, bo@example.org" << invalid << "";
        // The comma leaves an empty last entry, which fails the list. To stays without an error,
        // because it only asks whether Bcc has text, not whether that text is valid.
        QTest::newRow("trailing comma in Bcc") << "" << "bo@example.org," << "" << list;
        // Entries of the Bcc list are trimmed before the check, but To is checked as typed, so one
        // leading space is enough to make it invalid.
        QTest::newRow("spaces around") << " ana@example.org" << "bo@example.org " << invalid << "";
        QTest::newRow("one bad address in the list") << "ana@example.org" << "bo@example.org, nobody" << "" << list;
        QTest::newRow("To is not an address") << "ana" << "" << invalid << "";
    }

    void validators()
    {
        QFETCH(QString, to);
        QFETCH(QString, bcc);
        QFETCH(QString, toError);
        QFETCH(QString, bccError);
        // The To check needs both fields, because a filled Bcc excuses an empty To. The Bcc check
        // looks at its own text alone.
        QCOMPARE(email::validation::toError(to, bcc), toError);
        QCOMPARE(email::validation::bccError(bcc), bccError);
    }

    void bccTyping_data()
    {
        // A space typed at the end finishes an address: the text is trimmed and a comma is put
        // after it. Text that does not end in a space comes back unchanged, even with a space
        // inside.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("becomes");
        QTest::newRow("space at the end") << "ana@example.org " << "ana@example.org,";
        QTest::newRow("leading white space trimmed") << "  ana@example.org " << "ana@example.org,";
        QTest::newRow("after a comma") << "ana@example.org, " << "ana@example.org,,";
        QTest::newRow("no space at the end") << "ana@example.org" << "ana@example.org";
        QTest::newRow("space inside") << "ana @x" << "ana @x";
    }

    void bccTyping()
    {
        QFETCH(QString, typed);
        QFETCH(QString, becomes);
        QCOMPARE(ComposeController::bccAfterTyping(typed), becomes);
    }

    // The text the input recorded stays as typed; the Bcc text turns into a comma a turn later.
    void bccFieldKeepsTheTypedText()
    {
        auto compose = form();
        widgets::TextController bcc;
        compose->setBccController(&bcc);
        bcc.setText(QStringLiteral("ana@example.org "));
        // Stands in for the view, which reports the text after the input has changed. The call
        // records the text and schedules the change to the input.
        compose->handleInputChange(QStringLiteral("bcc"), bcc.text());
        QCOMPARE(compose->fields().value("bcc").toString(), QStringLiteral("ana@example.org "));
        QTRY_COMPARE(bcc.text(), QStringLiteral("ana@example.org,"));
        // Checked again after the comma has appeared. The input's text was changed directly,
        // without another handleInputChange(), so the recorded field must still hold the space.
        QCOMPARE(compose->fields().value("bcc").toString(), QStringLiteral("ana@example.org "));
    }

    void attachmentCardTexts_data()
    {
        // A megabyte is 1,000,000 bytes here. The text uses as many decimals as the exact value
        // needs but at least one: 2345678 gives 2.345678, while 20000000 gives 20.0. Tiny sizes
        // are written out in full, never with an exponent.
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("size");
        // The cast is needed because a plain literal is an int, and Qt Test does not convert it to
        // the column's qint64.
        QTest::newRow("1.5 MB") << qint64(1500000) << "1.5 MB";
        QTest::newRow("1.0 MB") << qint64(1000000) << "1.0 MB";
        QTest::newRow("shortest exact") << qint64(2345678) << "2.345678 MB";
        QTest::newRow("one byte") << qint64(1) << "0.000001 MB";
        QTest::newRow("nothing") << qint64(0) << "0.0 MB";
        QTest::newRow("20 MB") << qint64(20000000) << "20.0 MB";
    }

    void attachmentCardTexts()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, size);
        QCOMPARE(pages::ComposeAttachmentInfo::sizeText(bytes), size);
    }

    void attachmentIcons_data()
    {
        // The type name is the part after the last slash, or "null" when there is no type. The
        // icon is named after it if such a picture exists, and otherwise the default icon is used.
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QString>("typeName");
        QTest::addColumn<QString>("icon");
        QTest::newRow("png") << "image/png" << "png" << "png.svg";
        QTest::newRow("pdf") << "application/pdf" << "pdf" << "pdf.svg";
        QTest::newRow("no picture for the type") << "application/x-unknown" << "x-unknown" << "default_file.svg";
        QTest::newRow("no type") << "" << "null" << "default_file.svg";
        // Only the last segment, tovira_logo, is looked up, and only in the icon folder. The steps
        // upwards in the type therefore cannot reach a picture in another folder.
        QTest::newRow("a path in the type") << "a/../../images/tovira_logo" << "tovira_logo" << "default_file.svg";
    }

    void attachmentIcons()
    {
        QFETCH(QString, mimeType);
        QFETCH(QString, typeName);
        QFETCH(QString, icon);
        QCOMPARE(pages::ComposeAttachmentInfo::typeName(mimeType), typeName);
        QCOMPARE(pages::ComposeAttachmentInfo::iconPath(mimeType), QStringLiteral(":/assets/icons/file_extensions/") + icon);
    }

    // ---- the request of each case ----

    void prefills_data()
    {
        // The initial texts are what the inputs show at first, and the field map is what the form
        // has recorded. A field that was not prefilled has no key at all, which later becomes null
        // in the request.
        QTest::addColumn<Case>("kind");
        QTest::addColumn<QString>("initialTo");
        QTest::addColumn<QString>("initialSubject");
        QTest::addColumn<QVariantMap>("fields");
        QTest::addColumn<QString>("editor");
        QTest::newRow("new") << Case::New << "" << "" << QVariantMap{} << "old text\n";
        QTest::newRow("reply") << Case::Reply << "ana@example.org" << "Re: Plans"
                               << QVariantMap{{"to", "ana@example.org"}, {"subject", "Re: Plans"}} << "old text\n";
        QTest::newRow("forward") << Case::Forward << "" << "fw: Plans" << QVariantMap{{"subject", "fw: Plans"}}
                                 << "Line one\nLine twoold text\n";
    }

    // A reply starts with the editor as it was; a forward puts the forwarded body before it.
    void prefills()
    {
        QFETCH(Case, kind);
        QFETCH(QString, initialTo);
        QFETCH(QString, initialSubject);
        QFETCH(QVariantMap, fields);
        QFETCH(QString, editor);
        // Written before the form opens, so that the row shows what setUp() does to text already
        // in the editor. For a forward the body is put in front with nothing between, giving "Line
        // twoold text".
        write(QStringLiteral("old text"), true);
        auto compose = form(kind);
        QCOMPARE(compose->initialTo(), initialTo);
        QCOMPARE(compose->initialSubject(), initialSubject);
        // Compares the whole map, so a stray cc or bcc key with an empty value would fail too.
        QCOMPARE(compose->fields(), fields);
        QCOMPARE(m_editor->plainText(), editor);
        QCOMPARE(compose->isReplying(), kind == Case::Reply);
        compose->setUp(); // once only
        // For a forward, a second run that was not ignored would put the forwarded body in twice.
        QCOMPARE(m_editor->plainText(), editor);
    }

    void aReplyToAMessageWithoutSubject()
    {
        // form() is not used here because it always selects a message with a subject. The
        // selection and the flag are set by hand, in the same order.
        m_fx->service().updateSelectedEmail(email::Email::fromJson(
            emailJson(QStringLiteral("m2"), QString(), QStringLiteral("ana@example.org"), QString())));
        m_fx->service().setIsReplyingEmail(true);
        ComposeController compose(&m_fx->service(), m_users.get(), m_editor.get());
        compose.setUp();
        // The input starts empty, yet the recorded subject is the bare prefix "Re: ". The two are
        // worked out separately and differ only in this case.
        QCOMPARE(compose.initialSubject(), QString());
        QCOMPARE(compose.fields().value("subject").toString(), QStringLiteral("Re: "));
    }

    void noPrefillWithoutASignedInUser()
    {
        // Set before the form opens, since the prefill happens in setUp(). A forward is the
        // strongest case: it would otherwise fill in the subject and put the forwarded body into
        // the editor. The single line break is what an empty editor returns.
        m_users->setCurrentUser(std::nullopt);
        auto compose = form(Case::Forward);
        QVERIFY(compose->fields().isEmpty());
        QCOMPARE(m_editor->plainText(), QStringLiteral("\n"));
    }

    void requests_data()
    {
        QTest::addColumn<Case>("kind");
        QTest::addColumn<QVariantMap>("typed");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        // Has leading spaces and a closing line break on purpose: a sent message keeps them,
        // whereas a draft is trimmed. The last line break comes from the editor's plainText(), not
        // from the typed text.
        const QString message = QStringLiteral("  Hello there\nsecond line\n");
        // Builds the complete expected body apart from the attachments. A field never touched is
        // null and one that was typed and emptied is "", so the rows can tell the two apart.
        auto body = [&message](QJsonValue to, QJsonValue cc, QJsonValue bcc, QJsonValue subject) {
            return QJsonObject{{"to", to}, {"cc", cc}, {"bcc", bcc}, {"subject", subject}, {"message", message},
                               {"email_provider", "GMAIL"}, {"send_from", "work@gmail.com"}};
        };
        const QJsonValue null(QJsonValue::Null);
        QTest::newRow("new, only To") << Case::New << QVariantMap{{"to", "bo@example.org"}} << "POST /email/send"
                                      << body("bo@example.org", null, null, null);
        // Cc was touched and is sent as "", not null. The subject " Hi " keeps its spaces.
        QTest::newRow("new, every field; Cc emptied again stays")
            << Case::New << QVariantMap{{"to", "bo@example.org"}, {"cc", ""}, {"bcc", "x@example.org, y@example.org"}, {"subject", " Hi "}}
            << "POST /email/send" << body("bo@example.org", "", "x@example.org, y@example.org", " Hi ");
        // To is the exception among untouched fields: it is sent as "", while Cc and the subject
        // are null.
        QTest::newRow("new, only Bcc") << Case::New << QVariantMap{{"bcc", "x@example.org"}} << "POST /email/send"
                                       << body("", null, "x@example.org", null);
        // The path holds the id of the message that form() selected. Nothing is typed, so the
        // recipient and the subject come from the prefill alone.
        QTest::newRow("reply") << Case::Reply << QVariantMap{} << "POST /email/m1/reply"
                               << body("ana@example.org", null, null, "Re: Plans");
        QTest::newRow("reply, subject edited") << Case::Reply << QVariantMap{{"subject", "Re: Plans!"}}
                                               << "POST /email/m1/reply" << body("ana@example.org", null, null, "Re: Plans!");
        // A forward has no path of its own: it goes out as a new message, with the prefilled
        // subject.
        QTest::newRow("forward") << Case::Forward << QVariantMap{{"to", "bo@example.org"}} << "POST /email/send"
                                 << body("bo@example.org", null, null, "fw: Plans");
    }

    // Every key of the body, with the message untrimmed and without mark-up, sent from the chosen account.
    void requests()
    {
        QFETCH(Case, kind);
        QFETCH(QVariantMap, typed);
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        auto compose = form(kind);
        // Removes the forwarded body, so that the three kinds of form end up with the same message
        // text.
        m_editor->clear();
        // Three pieces, the middle one in bold, join to "  Hello there\nsecond line". If the
        // message were taken from the editor's mark-up, the bold part would show in the body.
        write(QStringLiteral("  Hello "));
        write(QStringLiteral("there"), true);
        write(QStringLiteral("\nsecond line"));
        // The map is walked in key order, so bcc and cc are reported before subject and to,
        // whatever order the row lists them in.
        for (auto it = typed.cbegin(); it != typed.cend(); ++it)
            compose->handleInputChange(it.key(), it.value().toString());
        compose->handleSelectEmail(1);
        QCOMPARE(m_users->selectedAccountEmail(), QStringLiteral("work@gmail.com"));
        // Attaching is asynchronous. Without the wait on the next line the message could be sent
        // before the file is in the list.
        m_fx->service().uploadPaths({file(QStringLiteral("a.txt"), "hello")});
        QTRY_COMPARE(m_fx->service().uploadedFiles().size(), 1);

        const bool ok = awaitTask(kind == Case::Reply ? compose->replyEmail() : compose->handleSendEmail());
        QVERIFY(ok);
        QCOMPARE(m_fx->transport().sent, QStringList{path});
        QJsonObject sent = m_fx->transport().bodies.first();
        // Taken out of the object, so that the remaining keys can be compared with the row's body
        // in one go; an extra or a missing key fails.
        const QJsonArray attachments = sent.take(QStringLiteral("attachments")).toArray();
        QCOMPARE(sent, body);
        QCOMPARE(QJsonDocument(sent).toJson(), QJsonDocument(body).toJson());
        // The five bytes "hello" become aGVsbG8= in base64.
        QCOMPARE(attachments, (QJsonArray{QJsonObject{{"name", "a.txt"}, {"mimeType", "text/plain"}, {"base64Data", "aGVsbG8="}}}));
        // Afterwards the panel closes, and the editor and the attachments are empty.
        QVERIFY(!m_fx->service().isComposeSelected());
        QVERIFY(m_fx->service().uploadedFiles().isEmpty());
        QCOMPARE(m_editor->plainText(), QStringLiteral("\n"));
        // Only a send marks the form as sent. A reply does not need the mark to avoid a draft,
        // because closing a reply makes none in any case.
        QCOMPARE(compose->isSent(), kind != Case::Reply);
    }

    void validationStopsTheSend_data()
    {
        QTest::addColumn<QVariantMap>("typed");
        QTest::addColumn<QString>("toError");
        QTest::addColumn<QString>("bccError");
        QTest::newRow("nothing") << QVariantMap{} << email::validation::toMissingText() << "";
        QTest::newRow("bad To") << QVariantMap{{"to", "bo@"}} << email::validation::toInvalidText() << "";
        // To is good here, so the row shows that a bad Bcc alone is enough to stop the send.
        QTest::newRow("bad Bcc") << QVariantMap{{"to", "bo@example.org"}, {"bcc", "a@example.org,"}} << ""
                                 << email::validation::bccInvalidText();
    }

    void validationStopsTheSend()
    {
        QFETCH(QVariantMap, typed);
        QFETCH(QString, toError);
        QFETCH(QString, bccError);
        auto compose = form();
        write(QStringLiteral("Body"));
        for (auto it = typed.cbegin(); it != typed.cend(); ++it)
            compose->handleInputChange(it.key(), it.value().toString());
        // The task finishes with false before any request is made. The errors stay readable on the
        // controller, and the editor keeps its text for another try.
        QVERIFY(!awaitTask(compose->handleSendEmail()));
        QCOMPARE(compose->toError(), toError);
        QCOMPARE(compose->bccError(), bccError);
        QVERIFY(m_fx->transport().sent.isEmpty());
        QVERIFY(!compose->isSent());
        QCOMPARE(m_editor->plainText(), QStringLiteral("Body\n"));
    }

    // The backend refuses: nothing is lost, the form stays open, and closing it now keeps a draft.
    void aFailedSendKeepsEverything_data()
    {
        QTest::addColumn<Case>("kind");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("notice");
        QTest::newRow("send") << Case::New << "POST /email/send" << "error Email could not be sent.";
        QTest::newRow("reply") << Case::Reply << "POST /email/m1/reply" << "error Reply could not be sent.";
    }

    void aFailedSendKeepsEverything()
    {
        QFETCH(Case, kind);
        QFETCH(QString, path);
        QFETCH(QString, notice);
        // Answers are looked up by method and path. Only this request is refused, so the draft
        // made at the end of the test still goes through.
        m_fx->transport().answers.insert(path, ScriptedTransport::json(500));
        auto compose = form(kind);
        compose->handleInputChange(QStringLiteral("to"), QStringLiteral("bo@example.org"));
        write(QStringLiteral("Keep me"));
        m_fx->service().uploadPaths({file(QStringLiteral("keep.txt"), "k")});
        QTRY_COMPARE(m_fx->service().uploadedFiles().size(), 1);
        QSignalSpy sent(compose.get(), &ComposeController::sent);

        QVERIFY(!awaitTask(kind == Case::Reply ? compose->replyEmail() : compose->handleSendEmail()));
        QCOMPARE(m_fx->notices(), QStringList{notice});
        QVERIFY(m_fx->service().isComposeSelected());
        QCOMPARE(m_fx->service().uploadedFiles().size(), 1);
        QCOMPARE(m_editor->plainText(), QStringLiteral("Keep me\n"));
        QVERIFY(!compose->isSent());
        // The busy state has to end after a failure too, or the user could not press send again.
        QVERIFY(!compose->isBusy());
        QCOMPARE(sent.count(), 0);
        QVERIFY(compose->fields().contains("to"));

        // Only the new message is followed to its closing, since a reply never becomes a draft.
        // The form was not marked as sent, so its content is still worth saving.
        if (kind == Case::New) {
            closeAndSettle(std::move(compose));
            // The refused send is the first entry in the list, so the draft is looked for as the
            // last one.
            QTRY_COMPARE(m_fx->transport().sent.last(), QStringLiteral("POST /email/draft/create"));
            QCOMPARE(m_fx->transport().bodies.last().value("message").toString(), QStringLiteral("Keep me"));
        }
    }

    void aFileThatCannotBeReadStopsTheSend()
    {
        auto compose = form();
        compose->handleInputChange(QStringLiteral("to"), QStringLiteral("bo@example.org"));
        const QString path = file(QStringLiteral("gone.txt"), "g");
        m_fx->service().uploadPaths({path});
        QTRY_COMPARE(m_fx->service().uploadedFiles().size(), 1);
        // Deleted only after it has been attached. Attachments are read when the message is sent,
        // so this is the point where the loss shows.
        QFile::remove(path);
        // Reading fails before the request is built, so nothing is sent without its attachment.
        // The file stays in the list for the user to deal with.
        QVERIFY(!awaitTask(compose->handleSendEmail()));
        QVERIFY(m_fx->transport().sent.isEmpty());
        QCOMPARE(m_fx->notices(), QStringList{QStringLiteral("error ") + email::EmailService::fileUnreadableText()});
        QVERIFY(!compose->isSent());
        QCOMPARE(m_fx->service().uploadedFiles().size(), 1);
    }

    // A second press while the first send is on its way sends nothing more.
    void oneSendAtATime()
    {
        auto compose = form();
        compose->handleInputChange(QStringLiteral("to"), QStringLiteral("bo@example.org"));
        // Starts the send without waiting for it. The busy state must already be set when the call
        // returns, because the second call follows with no turn of the event loop between them.
        compose->send();
        QVERIFY(compose->isBusy());
        compose->send();
        QTRY_VERIFY(!compose->isBusy());
        QCOMPARE(m_fx->transport().sent, QStringList{"POST /email/send"});
    }

    // ---- the draft made when a form goes away ----

    void draftOnClose_data()
    {
        // A form that was not sent leaves a draft if it has a body that is more than white space,
        // or a recorded field worth keeping. An attachment alone does not count, and replies are
        // left out altogether.
        QTest::addColumn<Case>("kind");
        QTest::addColumn<QVariantMap>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<QJsonObject>("draft"); // empty: no draft
        QTest::addColumn<QStringList>("notices");
        const QJsonValue null(QJsonValue::Null);
        // Builds the expected draft without its attachments. The sender is the first account
        // because these rows do not switch it. Unlike in a send, an untouched To is null.
        auto draft = [null](QJsonValue to, QJsonValue cc, QJsonValue bcc, QJsonValue subject, QJsonValue message) {
            return QJsonObject{{"to", to}, {"cc", cc}, {"bcc", bcc}, {"subject", subject}, {"message", message},
                               {"email_provider", "GMAIL"}, {"send_from", "me@gmail.com"}};
        };
        QTest::newRow("untouched") << Case::New << QVariantMap{} << "" << false << QJsonObject{} << QStringList{};
        QTest::newRow("only white space written") << Case::New << QVariantMap{} << " \n\t " << false << QJsonObject{}
                                                  << QStringList{};
        QTest::newRow("only a file") << Case::New << QVariantMap{} << "" << true << QJsonObject{} << QStringList{};
        QTest::newRow("a body, trimmed") << Case::New << QVariantMap{} << "\n  Draft body  \n" << false
                                         << draft(null, null, null, null, "Draft body") << QStringList{};
        // A Cc that was typed and emptied still has its key, and that is enough for a draft. An
        // emptied To is not, as a later row shows.
        QTest::newRow("Cc typed and emptied") << Case::New << QVariantMap{{"cc", ""}} << "" << false
                                              << draft(null, "", null, null, "") << QStringList{};
        QTest::newRow("only a subject") << Case::New << QVariantMap{{"subject", "S"}} << "" << false
                                        << draft(null, null, null, "S", "") << QStringList{};
        QTest::newRow("valid To") << Case::New << QVariantMap{{"to", "bo@example.org"}} << "" << false
                                  << draft("bo@example.org", null, null, null, "") << QStringList{};
        QTest::newRow("To typed and emptied, nothing else") << Case::New << QVariantMap{{"to", ""}} << "" << false
                                                            << QJsonObject{} << QStringList{};
        // An empty To is not an address, but the rest of what was typed is kept.
        QTest::newRow("To emptied, a subject") << Case::New << QVariantMap{{"to", ""}, {"subject", "S"}} << "Body" << false
                                               << draft(null, null, null, "S", "Body") << QStringList{};
        // The bad address is left out of the draft, the rest is saved, and the user is told that
        // To was dropped.
        QTest::newRow("invalid To, a body")
            << Case::New << QVariantMap{{"to", "bo@"}} << "Body" << false << draft(null, null, null, null, "Body")
            << QStringList{QStringLiteral("error ") + ComposeController::draftWithoutToText()};
        // Once the bad address is left out nothing remains to save, so there is no request, only a
        // different notice.
        QTest::newRow("invalid To alone") << Case::New << QVariantMap{{"to", "bo@"}} << "" << false << QJsonObject{}
                                          << QStringList{QStringLiteral("error ") + ComposeController::draftNotSavedText()};
        // The user typed nothing, but the prefilled subject and the forwarded body count as
        // content.
        QTest::newRow("forward untouched") << Case::Forward << QVariantMap{} << "" << false
                                           << draft(null, null, null, "fw: Plans", "Line one\nLine two") << QStringList{};
        QTest::newRow("reply, written into") << Case::Reply << QVariantMap{{"cc", "x"}} << "Answer" << false
                                             << QJsonObject{} << QStringList{};
    }

    void draftOnClose()
    {
        QFETCH(Case, kind);
        QFETCH(QVariantMap, typed);
        QFETCH(QString, message);
        QFETCH(bool, withFile);
        QFETCH(QJsonObject, draft);
        QFETCH(QStringList, notices);
        auto compose = form(kind);
        write(message);
        for (auto it = typed.cbegin(); it != typed.cend(); ++it)
            compose->handleInputChange(it.key(), it.value().toString());
        // Rows that expect a draft also attach a file, so that the draft is seen to carry it and
        // to empty the list afterwards. The row with only a file attaches one to show that it does
        // not cause a draft.
        if (withFile || !draft.isEmpty()) {
            m_fx->service().uploadPaths({file(QStringLiteral("d.txt"), "d")});
            QTRY_COMPARE(m_fx->service().uploadedFiles().size(), 1);
        }
        const QString before = m_editor->plainText();
        // The panel is deselected first and the controller destroyed after it, the order in which
        // a form goes away in use.
        m_fx->service().setIsComposeSelected(false);
        compose.reset();
        // The flags are cleared at once.
        QVERIFY(!m_fx->service().isReplyingEmail());
        QVERIFY(!m_fx->service().isForwardingEmail());
        if (draft.isEmpty()) {
            // That something does not happen can only be checked by giving it time to happen.
            QTest::qWait(30);
            QVERIFY(m_fx->transport().sent.isEmpty());
            QCOMPARE(m_editor->plainText(), before);
        } else {
            QTRY_COMPARE(m_fx->transport().sent, QStringList{"POST /email/draft/create"});
            QJsonObject sent = m_fx->transport().bodies.first();
            QCOMPARE(sent.take(QStringLiteral("attachments")).toArray().size(), 1);
            QCOMPARE(sent, draft);
            // The attachments are cleared only after the backend has accepted the draft, which is
            // later than the request, so this has to be waited for.
            QTRY_VERIFY(m_fx->service().uploadedFiles().isEmpty());
            QCOMPARE(m_editor->plainText(), QStringLiteral("\n"));
        }
        // Compared last, when the draft has settled, so that a late or unexpected notice is caught
        // as well.
        QCOMPARE(m_fx->notices(), notices);
    }

    // A draft the backend refuses: the editor and the attachments stay for the next form.
    void aFailedDraftKeepsTheBodyAndTheFiles()
    {
        m_fx->transport().answers.insert(QStringLiteral("POST /email/draft/create"), ScriptedTransport::json(500));
        auto compose = form();
        write(QStringLiteral("Unsaved"));
        m_fx->service().uploadPaths({file(QStringLiteral("u.txt"), "u")});
        QTRY_COMPARE(m_fx->service().uploadedFiles().size(), 1);
        compose.reset();
        // The notice appears once the refusal has been handled, so it marks the moment from which
        // the editor and the list can be checked.
        QTRY_COMPARE(m_fx->notices(), QStringList{QStringLiteral("error ") + ComposeController::draftFailedText()});
        QCOMPARE(m_editor->plainText(), QStringLiteral("Unsaved\n"));
        QCOMPARE(m_fx->service().uploadedFiles().size(), 1);
    }

    // A closed form whose draft is not saved (the backend refuses it, or it holds nothing but a To
    // that is no address): the fields as typed start the next new message, which takes them once;
    // a reply in between leaves them waiting.
    void anUnsavedDraftsFieldsStartTheNextMessage_data()
    {
        // The notice column tells the two causes apart: a refused draft, or one that was never
        // sent because only a bad To was there.
        QTest::addColumn<QVariantMap>("typed");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("notice");
        // The Bcc ends in a comma and would not pass the validator. It is kept exactly as typed,
        // not tidied.
        QTest::newRow("refused") << QVariantMap{{"to", "bo@example.org"}, {"cc", "cy@example.org"},
                                                {"bcc", "di@example.org,"}, {"subject", "Plans"}}
                                 << true << ComposeController::draftFailedText();
        QTest::newRow("refused, a To that is no address")
            << QVariantMap{{"to", "bo at example"}, {"subject", "Plans"}} << true << ComposeController::draftFailedText();
        QTest::newRow("only a To that is no address")
            << QVariantMap{{"to", "bo at example"}} << false << ComposeController::draftNotSavedText();
    }

    void anUnsavedDraftsFieldsStartTheNextMessage()
    {
        QFETCH(QVariantMap, typed);
        QFETCH(bool, refused);
        QFETCH(QString, notice);
        if (refused)
            m_fx->transport().answers.insert(QStringLiteral("POST /email/draft/create"), ScriptedTransport::json(500));
        auto first = form();
        for (auto it = typed.cbegin(); it != typed.cend(); ++it)
            first->handleInputChange(it.key(), it.value().toString());
        first.reset();
        // Waits until the first form's draft has been given up. Before that, the fields would not
        // yet be there for the next form.
        QTRY_COMPARE(m_fx->notices(), QStringList{QStringLiteral("error ") + notice});

        // A reply has its own recipient and must neither show nor use up the waiting fields.
        // Nothing is typed into it, and closing it starts no draft.
        auto reply = form(Case::Reply);
        QCOMPARE(reply->initialTo(), QStringLiteral("ana@example.org"));
        QVERIFY(reply->initialCc().isEmpty());
        reply.reset();

        auto next = form();
        QCOMPARE(next->initialTo(), typed.value("to").toString());
        QCOMPARE(next->initialCc(), typed.value("cc").toString());
        QCOMPARE(next->initialBcc(), typed.value("bcc").toString());
        QCOMPARE(next->initialSubject(), typed.value("subject").toString());
        // The whole map is compared, so a field that was never typed has no key in the next form
        // either. It does not turn into an empty text.
        QCOMPARE(next->fields(), typed);
        // Opened while the form before it still exists. The waiting fields were handed out once
        // and must not appear a second time.
        auto another = form();
        QVERIFY(another->initialTo().isEmpty());
        QVERIFY(another->fields().isEmpty());
    }

    // A draft that is answered after the user began the next message leaves that message alone.
    void aLateDraftLeavesTheNextMessageAlone()
    {
        auto first = form();
        write(QStringLiteral("First"));
        m_fx->service().setIsComposeSelected(false);
        first.reset();
        // The next form opens before the backend answers, and the user writes and attaches.
        auto next = form();
        // The editor still holds "First", because it is cleared only when a draft is accepted. The
        // new text is therefore added to it.
        write(QStringLiteral(" and more"));
        m_fx->service().uploadPaths({file(QStringLiteral("next.txt"), "n")});
        QTRY_COMPARE(m_fx->transport().sent, QStringList{"POST /email/draft/create"});
        QTRY_COMPARE(m_fx->service().uploadedFiles().size(), 1);
        // Leaves time for the answer to the draft to be handled. Normally that empties the editor
        // and the attachments, and here it must not.
        QTest::qWait(30);
        // The body was taken when the form closed, so it lacks the words written after that,
        // although the request went out later.
        QCOMPARE(m_fx->transport().bodies.first().value("message").toString(), QStringLiteral("First"));
        QCOMPARE(m_editor->plainText(), QStringLiteral("First and more\n"));
        QCOMPARE(m_fx->service().uploadedFiles().size(), 1);
        QVERIFY(m_fx->service().isComposeSelected());
        // Leaves the open form with a blank body and no fields, so that its closing at the end of
        // the test starts no draft.
        m_editor->clear();
    }

    // A click on a message row deselects the panel and empties the editor before the form is gone:
    // the draft still carries the body that was written.
    void aRowClickKeepsTheBodyInTheDraft()
    {
        auto compose = form();
        compose->handleInputChange(QStringLiteral("subject"), QStringLiteral("Notes"));
        write(QStringLiteral("Written before the click"));
        // This is the step that must secure the body. The next line empties the editor, so a form
        // that read it only when destroyed would find nothing.
        m_fx->service().setIsComposeSelected(false);
        m_editor->clear();
        compose.reset();
        QTRY_COMPARE(m_fx->transport().sent, QStringList{"POST /email/draft/create"});
        QCOMPARE(m_fx->transport().bodies.first().value("message").toString(), QStringLiteral("Written before the click"));
        QCOMPARE(m_fx->transport().bodies.first().value("subject").toString(), QStringLiteral("Notes"));
    }

    void aSentMessageMakesNoDraft()
    {
        auto compose = form();
        compose->handleInputChange(QStringLiteral("to"), QStringLiteral("bo@example.org"));
        // Sends with an empty editor: a valid To is enough, and a body is not required.
        QVERIFY(awaitTask(compose->handleSendEmail()));
        compose.reset();
        QTest::qWait(30);
        QCOMPARE(m_fx->transport().sent, QStringList{"POST /email/send"});
    }

    // ---- the sender ----

    void senderChoicesLeaveOutTheSender()
    {
        auto compose = form();
        // The index is the position in the user's account list, not in the list of choices. The
        // only choice here therefore has index 1 and can be passed to handleSelectEmail() as it
        // is.
        QCOMPARE(compose->senderChoices(), (QVariantList{QVariantMap{{"email", "work@gmail.com"}, {"index", 1}}}));
        compose->handleSelectEmail(1);
        QCOMPARE(compose->senderChoices(), (QVariantList{QVariantMap{{"email", "me@gmail.com"}, {"index", 0}}}));
        // There are only two accounts, so 7 is out of range. The call leaves the sender as it was.
        compose->handleSelectEmail(7);
        QCOMPARE(m_users->selectedAccountEmail(), QStringLiteral("work@gmail.com"));
    }

    // ---- attaching files in quick succession ----

    void quickDropsStayWithinTheLimits_data()
    {
        // Each inner list is one drop. The attached column holds what remains at the end, in
        // order.
        QTest::addColumn<QList<QStringList>>("drops");
        QTest::addColumn<QStringList>("attached");
        QTest::addColumn<QStringList>("notices");
        // 3 + 2 = 5 is over the limit of 4. The second drop is refused as a whole, although one of
        // its files would still have fitted.
        QTest::newRow("five files in two drops") << QList<QStringList>{{"1", "2", "3"}, {"4", "5"}} << QStringList{"1", "2", "3"}
                                                 << QStringList{"error Too many files. You can't upload more than 4 files."};
        QTest::newRow("the same file twice") << QList<QStringList>{{"1"}, {"1"}} << QStringList{"1"}
                                             << QStringList{"error Image already uploaded."};
        // One file of 12,000,000 bytes is accepted, but two make 24,000,000 and pass the limit on
        // the total, so the second is refused.
        QTest::newRow("12 MB twice") << QList<QStringList>{{"big1"}, {"big2"}} << QStringList{"big1"}
                                     << QStringList{"error Total file size exceeded."};
    }

    void quickDropsStayWithinTheLimits()
    {
        QFETCH(QList<QStringList>, drops);
        QFETCH(QStringList, attached);
        QFETCH(QStringList, notices);
        for (const QStringList &drop : drops) {
            QStringList paths;
            for (const QString &name : drop)
                paths << file(name, name.startsWith("big") ? QByteArray(12000000, 'x') : name.toUtf8());
            m_fx->service().uploadPaths(paths); // not waited for: the drops overlap
        }
        QTRY_COMPARE(m_fx->notices(), notices);
        // The notice may come before an accepted drop has landed, so the list is given time to
        // settle before it is compared.
        QTest::qWait(50);
        QStringList names;
        for (const email::PickedFile &picked : m_fx->service().uploadedFiles())
            names << picked.name;
        QCOMPARE(names, attached);
    }

    void filesPickedBeforeAClearDoNotLandAfterIt()
    {
        m_fx->service().uploadPaths({file(QStringLiteral("late.txt"), "l")});
        // Called with no turn of the event loop after the upload began, so the file is still on
        // its way. The clear has to drop it, not just empty the list as it stands.
        m_fx->service().clearUploadedFiles();
        QTest::qWait(50);
        QVERIFY(m_fx->service().uploadedFiles().isEmpty());
        // The same file can be attached again: the dropped one leaves no trace that would count as
        // a duplicate, and the clear does not affect later uploads.
        m_fx->service().uploadPaths({file(QStringLiteral("late.txt"), "l")});
        QTRY_COMPARE(m_fx->service().uploadedFiles().size(), 1);
    }

    void picksGetTheirMimeType()
    {
        m_fx->service().uploadPaths({file(QStringLiteral("photo.png"), QByteArray::fromHex("89504e470d0a1a0a")),
                             file(QStringLiteral("notes.txt"), "plain words")});
        QTRY_COMPARE(m_fx->service().uploadedFiles().size(), 2);
        // The files keep the order of the paths. The stored type is optional, so the expected
        // value is wrapped to give QCOMPARE the same type on both sides.
        QCOMPARE(m_fx->service().uploadedFiles().at(0).mimeType, std::optional<QString>(QStringLiteral("image/png")));
        QCOMPARE(m_fx->service().uploadedFiles().at(1).mimeType, std::optional<QString>(QStringLiteral("text/plain")));
    }
};

// Provides main() with an application object, whose event loop the waits need. The moc output is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(ComposeTest)
#include "tst_compose.moc"
