// A message's fields in every form that carries them: each key the backend sends lands in its own
// field, comes back whole from the box file, and reaches the open message's view map under the name
// the views read; and both message lists answer every role the message row reads, with the same
// values, from what the list shows alone (a stored record's details are never read for a row).

#include "MailTestFixture.h"
#include "domain/email/Email.h"
#include "domain/email/EmailListModel.h"
#include "domain/email/EmailService.h"
#include "store/BinaryReader.h"
#include "store/BinaryWriter.h"
#include "store/TypeRegistry.h"
#include "pages/email/list/GroupedEmailModel.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <functional>

using namespace tovira;
using email::Attachment;
using email::Email;
using email::EmailPtr;

namespace {

QString b64(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

// One message with a value of its own in every field, as the backend sends it.
QJsonObject everyFieldJson()
{
    return QJsonObject{
        {"_id", "m1"},
        {"email_preview", "the preview"},
        {"subject", "the subject"},
        {"delivered_to", "me@example.org"},
        {"reply_to", "answers@example.org"},
        {"received_from", "ana@example.org"},
        {"received_date", "2026-12-13T08:00:00.000Z"},
        {"google_labels", QJsonArray{"IMPORTANT"}},
        {"text_data", b64(QStringLiteral("plain body ✓"))},
        {"user", "u1"},
        {"cc", "cc@example.org"},
        {"bcc", "bcc@example.org"},
        {"attachments", QJsonArray{QJsonObject{{"filename", "a.pdf"}, {"mimeType", "application/pdf"},
                                               {"attachmentId", "att1"}, {"size", 12}}}},
        {"provider", "GMAIL"},
        {"sender_name", "Ana"},
        {"text_html", b64(QStringLiteral("<p>html body</p>"))},
        {"tags", QJsonArray{"INBOX", "PINNED"}},
        {"provider_email_id", "p1"},
        {"thread_id", "t1"},
        {"reply", QJsonObject{{"_id", "answered"}, {"subject", "the question"}}},
    };
}

QVariantMap attachmentMap(const Attachment &a)
{
    return {{"filename", a.filename}, {"mimeType", a.mimeType}, {"attachmentId", a.attachmentId}, {"size", a.size}};
}

// Each field read through the record's own accessor, in the form the view map gives it (an
// answered message by its id).
using Read = std::function<QVariant(const Email &)>;
const QHash<QString, Read> &typedFields()
{
    static const QHash<QString, Read> fields{
        {"id", [](const Email &e) { return QVariant(e.id); }},
        {"emailPreview", [](const Email &e) { return QVariant(e.emailPreview()); }},
        {"subject", [](const Email &e) { return QVariant(e.subject()); }},
        {"deliveredTo", [](const Email &e) { return QVariant(e.deliveredTo()); }},
        {"replyTo", [](const Email &e) { return QVariant(e.replyTo()); }},
        {"receivedFrom", [](const Email &e) { return QVariant(e.receivedFrom); }},
        {"receivedDate", [](const Email &e) { return QVariant(e.receivedDate()); }},
        {"googleLabels", [](const Email &e) { return QVariant(e.googleLabels()); }},
        {"textData", [](const Email &e) { return QVariant(e.textData()); }},
        {"user", [](const Email &e) { return QVariant(e.user); }},
        {"cc", [](const Email &e) { return QVariant(e.cc()); }},
        {"bcc", [](const Email &e) { return QVariant(e.bcc()); }},
        {"attachments",
         [](const Email &e) {
             QVariantList list;
             for (const Attachment &a : e.attachments())
                 list.append(attachmentMap(a));
             return QVariant(list);
         }},
        {"provider", [](const Email &e) { return QVariant(e.provider()); }},
        {"senderName", [](const Email &e) { return QVariant(e.senderName); }},
        {"textHtml", [](const Email &e) { return QVariant(e.textHtml()); }},
        {"tags", [](const Email &e) { return QVariant(e.tags); }},
        {"providerEmailId", [](const Email &e) { return QVariant(e.providerEmailId()); }},
        {"threadId", [](const Email &e) { return QVariant(e.threadId()); }},
        {"reply",
         [](const Email &e) {
             const email::Reply reply = e.reply();
             const EmailPtr *answered = std::get_if<EmailPtr>(&reply);
             return answered && *answered ? QVariant((*answered)->id) : QVariant();
         }},
    };
    return fields;
}

// The record written to a box payload and read back, whole or (summary) with only what the list
// shows.
EmailPtr throughBox(const EmailPtr &email, bool summary = false)
{
    const store::TypeRegistry &registry = store::TypeRegistry::mailRecords();
    QByteArray bytes;
    store::BinaryWriter writer(bytes, registry);
    writer.writeValue(store::BoxValue::record(email));
    store::BinaryReader reader(bytes, registry);
    reader.setSummariesOnly(summary);
    const store::BoxValue value = reader.readValue();
    const EmailPtr *read = value.recordAs<EmailPtr>();
    return read ? *read : nullptr;
}

// The roles the message row of the list binds to: its required properties (but the row number),
// and the day group the list's sections read.
QStringList rolesTheRowReads()
{
    const QString root = qEnvironmentVariable("TOVIRA_SOURCE_ROOT");
    QFile row(root + QStringLiteral("/app/pages/email/list/SwipeEmailRow.qml"));
    if (root.isEmpty() || !row.open(QIODevice::ReadOnly))
        return {};
    QStringList roles{QStringLiteral("group")};
    static const QRegularExpression required(QStringLiteral(R"(^\s*required property \S+ (\w+))"),
                                             QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch &match : required.globalMatch(QString::fromUtf8(row.readAll()))) {
        if (match.captured(1) != QLatin1String("index"))
            roles << match.captured(1);
    }
    return roles;
}

} // namespace

class EmailFieldsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("TZ", "UTC");
    }

    void everyFieldTravelsThroughEveryForm_data()
    {
        QTest::addColumn<QString>("name"); // the field's name in the view map
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("id") << "id" << QVariant("m1");
        QTest::newRow("emailPreview") << "emailPreview" << QVariant("the preview");
        QTest::newRow("subject") << "subject" << QVariant("the subject");
        QTest::newRow("deliveredTo") << "deliveredTo" << QVariant("me@example.org");
        QTest::newRow("replyTo") << "replyTo" << QVariant("answers@example.org");
        QTest::newRow("receivedFrom") << "receivedFrom" << QVariant("ana@example.org");
        QTest::newRow("receivedDate") << "receivedDate" << QVariant("2026-12-13T08:00:00.000Z");
        QTest::newRow("googleLabels") << "googleLabels" << QVariant(QStringList{"IMPORTANT"});
        QTest::newRow("textData, decoded") << "textData" << QVariant(QStringLiteral("plain body ✓"));
        QTest::newRow("user") << "user" << QVariant("u1");
        QTest::newRow("cc") << "cc" << QVariant("cc@example.org");
        QTest::newRow("bcc") << "bcc" << QVariant("bcc@example.org");
        QTest::newRow("attachments") << "attachments"
                                     << QVariant(QVariantList{attachmentMap({"a.pdf", "application/pdf", "att1", 12})});
        QTest::newRow("provider") << "provider" << QVariant("GMAIL");
        QTest::newRow("senderName") << "senderName" << QVariant("Ana");
        QTest::newRow("textHtml, decoded") << "textHtml" << QVariant("<p>html body</p>");
        QTest::newRow("tags") << "tags" << QVariant(QStringList{"INBOX", "PINNED"});
        QTest::newRow("providerEmailId") << "providerEmailId" << QVariant("p1");
        QTest::newRow("threadId") << "threadId" << QVariant("t1");
        QTest::newRow("reply, by its id") << "reply" << QVariant("answered");
    }

    void everyFieldTravelsThroughEveryForm()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, expected);
        QVERIFY(typedFields().contains(name));
        const Read read = typedFields().value(name);

        const EmailPtr decoded = Email::fromJson(everyFieldJson());
        QCOMPARE(read(*decoded), expected);
        const EmailPtr stored = throughBox(decoded);
        QVERIFY(stored);
        QCOMPARE(read(*stored), expected);

        // The open message as views see it, opened from the backend's record and from the box's.
        MailTestFixture fixture;
        for (const EmailPtr &open : {decoded, stored}) {
            fixture.service().updateSelectedEmail(open);
            QVariant shown = fixture.service().selectedEmailForViews().value(name);
            if (name == QLatin1String("reply"))
                shown = shown.toMap().value(QStringLiteral("id"));
            QCOMPARE(shown, expected);
        }
    }

    // Every field has a line above: the view map holds exactly the record's fields.
    void theViewMapHoldsEveryFieldAndNoOther()
    {
        MailTestFixture fixture;
        fixture.service().updateSelectedEmail(Email::fromJson(everyFieldJson()));
        QStringList shown = fixture.service().selectedEmailForViews().keys();
        QStringList fields = typedFields().keys();
        shown.sort();
        fields.sort();
        QCOMPARE(shown, fields);
    }

    void bothListsAnswerEveryRoleTheRowReads_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QVariant>("expected");
        const QHash<QString, QVariant> expected{
            {"emailId", "m1"},
            {"subject", "the subject"},
            {"emailPreview", "the preview"},
            {"receivedFrom", "ana@example.org"},
            {"senderName", "Ana"},
            {"timeText", "08:00 AM"},
            {"tags", QStringList{"INBOX", "PINNED"}},
            {"hasAttachments", true},
            {"isTrashed", false},
            {"isPinned", true},
            {"group", "PINNED"},
        };
        const QStringList roles = rolesTheRowReads();
        if (roles.isEmpty())
            QSKIP("TOVIRA_SOURCE_ROOT is not set (run through ctest)");
        for (const QString &role : roles) {
            QVERIFY2(expected.contains(role), qPrintable(QStringLiteral("the row reads \"%1\", which no list answers").arg(role)));
            QTest::newRow(qPrintable(role)) << role << expected.value(role);
        }
    }

    void bothListsAnswerEveryRoleTheRowReads()
    {
        QFETCH(QString, role);
        QFETCH(QVariant, expected);
        // The record as the box's start-up read leaves it: only what the list shows, its details
        // still in the file. A role that read them would throw.
        const EmailPtr summary = throughBox(Email::fromJson(everyFieldJson()), true);
        QVERIFY(summary && !summary->detailsInMemory());

        email::EmailListModel mailbox;
        mailbox.replaceAll({summary});
        pages::GroupedEmailModel list;
        list.setNow(QDateTime(QDate(2026, 12, 13), QTime(15, 0), Qt::UTC));
        list.setSource(&mailbox);
        QCOMPARE(list.rowCount(), 1);
        QCOMPARE(mailbox.roleNames(), list.roleNames()); // one role set

        const int number = list.roleNames().key(role.toUtf8(), -1);
        QVERIFY(number >= 0);
        QCOMPARE(list.index(0).data(number), expected);
        // The mailbox has no day groups; every other role it answers as the list does.
        if (role != QLatin1String("group"))
            QCOMPARE(mailbox.index(0).data(number), expected);
        QVERIFY(!summary->detailsInMemory());
    }
};

QTEST_GUILESS_MAIN(EmailFieldsTest)
#include "tst_email_fields.moc"
