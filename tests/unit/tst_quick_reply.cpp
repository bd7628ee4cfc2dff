// The quick reply under an open message, without its view: the reply it sends (keys and values), what
// it empties when the reply went out and what it keeps when it did not, the press on an empty editor,
// and presses that come while a reply is on its way.

#include "MailTestFixture.h"
#include "TestFiles.h"
#include "domain/auth/JwtService.h"
#include "domain/email/EmailService.h"
#include "widgets/text_editor/TextEditorController.h"
#include "domain/user/UserService.h"
#include "pages/email/details/QuickReply.h"

#include <QCoroTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

using namespace tovira;
using pages::QuickReply;

namespace {

const QString replyPath = QStringLiteral("POST /email/m1/reply");

} // namespace

class QuickReplyTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<MailTestFixture> m_fx;
    std::unique_ptr<user::UserService> m_users;
    std::unique_ptr<text_editor::TextEditorController> m_editor;
    std::unique_ptr<QuickReply> m_reply;
    QTemporaryDir m_dir;

    void open(const QString &subject = QStringLiteral("Plans"))
    {
        m_fx->service().updateSelectedEmail(email::Email::fromJson(QJsonObject{
            {QStringLiteral("_id"), QStringLiteral("m1")},
            {QStringLiteral("subject"), subject},
            {QStringLiteral("received_from"), QStringLiteral("ana@example.org")},
            {QStringLiteral("received_date"), QStringLiteral("2024-05-01T10:00:00.000Z")},
            {QStringLiteral("text_data"), QString::fromLatin1(QByteArray("Shall we meet?").toBase64())},
            {QStringLiteral("tags"), QJsonArray{QStringLiteral("INBOX")}},
        }));
    }

    void write(const QString &text, bool bold = false) { typeAtEnd(m_editor->document(), text, bold); }

    QString file(const QString &name, const QByteArray &bytes) { return writeTestFile(m_dir, name, bytes); }

    void attach(const QString &path)
    {
        const int before = m_fx->service().uploadedFiles().size();
        m_fx->service().uploadPaths({path});
        QTRY_COMPARE(m_fx->service().uploadedFiles().size(), before + 1);
    }

    bool sendAndWait()
    {
        std::optional<bool> outcome;
        QCoro::connect(m_reply->sendReply(), this, [&outcome](bool replied) { outcome = replied; });
        if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 5000))
            return false;
        return *outcome;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void init()
    {
        m_fx = std::make_unique<MailTestFixture>();
        m_users = std::make_unique<user::UserService>(std::make_unique<auth::JwtService>());
        m_users->setSelectedAccountEmail(QStringLiteral("me@gmail.com"));
        m_editor = std::make_unique<text_editor::TextEditorController>(nullptr);
        m_reply = std::make_unique<QuickReply>(&m_fx->service(), m_users.get(), m_editor.get());
    }

    void cleanup()
    {
        QTest::qWait(5);
        m_reply.reset();
        m_editor.reset();
        m_users.reset();
        m_fx.reset();
    }

    // The reply carries the sender, "Re: " and the subject, the editor's plain text as it is (bold
    // made in the editor goes out as the same characters), the provider and the selected account;
    // no cc or bcc. Afterwards the editor and the files are empty and the compose flag is off.
    void repliesAndEmpties()
    {
        open();
        write(QStringLiteral("Yes, "));
        write(QStringLiteral("Tuesday"), true);
        write(QStringLiteral(" works.  "));
        attach(file(QStringLiteral("plan.txt"), "agenda"));
        m_fx->service().setIsComposeSelected(true);
        QSignalSpy replied(m_reply.get(), &QuickReply::replied);

        QVERIFY(sendAndWait());
        QCOMPARE(m_fx->transport().sent, QStringList{replyPath});
        const QJsonObject body = m_fx->transport().bodies.first();
        QCOMPARE(body.value("to").toString(), QStringLiteral("ana@example.org"));
        QCOMPARE(body.value("subject").toString(), QStringLiteral("Re: Plans"));
        QCOMPARE(body.value("message").toString(), QStringLiteral("Yes, Tuesday works.  \n"));
        QCOMPARE(body.value("email_provider").toString(), QStringLiteral("GMAIL"));
        QCOMPARE(body.value("send_from").toString(), QStringLiteral("me@gmail.com"));
        QVERIFY(body.value("cc").isNull());
        QVERIFY(body.value("bcc").isNull());
        const QJsonArray files = body.value("attachments").toArray();
        QCOMPARE(files.size(), 1);
        QCOMPARE(files.first().toObject().value("name").toString(), QStringLiteral("plan.txt"));

        QCOMPARE(m_editor->plainText(), QStringLiteral("\n"));
        QVERIFY(m_fx->service().uploadedFiles().isEmpty());
        QVERIFY(!m_fx->service().isComposeSelected());
        QCOMPARE(replied.size(), 1);
        QCOMPARE(m_fx->notices(), QStringList{QStringLiteral("success Email replied successfully.")});
    }

    // What an empty editor does: nothing without files (and the user is told), a reply with them.
    void emptyEditor_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<bool>("sends");
        QTest::newRow("empty, no files") << "" << false << false;
        QTest::newRow("blank lines and spaces, no files") << " \n\t\n " << false << false;
        QTest::newRow("empty, one file") << "" << true << true;
        QTest::newRow("one character") << "k" << false << true;
    }

    void emptyEditor()
    {
        QFETCH(QString, text);
        QFETCH(bool, withFile);
        QFETCH(bool, sends);
        open();
        write(text);
        if (withFile)
            attach(file(QStringLiteral("photo.png"), "png"));

        QCOMPARE(sendAndWait(), sends);
        QCOMPARE(m_fx->transport().sent.size(), sends ? 1 : 0);
        if (!sends) {
            QCOMPARE(m_fx->notices(), QStringList{QStringLiteral("error ") + QuickReply::nothingToSendText()});
            QCOMPARE(m_editor->plainText(), text + QLatin1Char('\n'));
        }
    }

    // A reply that did not go out keeps everything the user wrote and picked.
    void failureKeepsTextAndFiles_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("fileGone");
        QTest::addColumn<QString>("notice");
        QTest::newRow("backend refuses") << 500 << false << "error " + email::EmailService::replyFailedText();
        QTest::newRow("file gone before sending") << 200 << true << "error " + email::EmailService::fileUnreadableText();
    }

    void failureKeepsTextAndFiles()
    {
        QFETCH(int, status);
        QFETCH(bool, fileGone);
        QFETCH(QString, notice);
        open();
        write(QStringLiteral("Long answer I do not want to type again"));
        const QString path = file(QStringLiteral("notes.txt"), "notes");
        attach(path);
        m_fx->transport().answers[replyPath] = ScriptedTransport::json(status);
        if (fileGone)
            QVERIFY(QFile::remove(path));
        m_fx->service().setIsComposeSelected(true);

        QVERIFY(!sendAndWait());
        QCOMPARE(m_editor->plainText(), QStringLiteral("Long answer I do not want to type again\n"));
        QCOMPARE(m_fx->service().uploadedFiles().size(), 1);
        QCOMPARE(m_fx->notices(), QStringList{notice});
        QCOMPARE(m_fx->transport().sent.size(), fileGone ? 0 : 1);
        QVERIFY(!m_reply->isSending());

        // And once the backend takes it, it goes.
        m_fx->transport().answers.clear();
        if (fileGone)
            m_fx->service().clearUploadedFiles();
        QVERIFY(sendAndWait());
        QCOMPARE(m_editor->plainText(), QStringLiteral("\n"));
    }

    // A second press while the reply is on its way sends nothing more.
    void onePressOneReply()
    {
        open();
        write(QStringLiteral("Once"));
        m_reply->send();
        QVERIFY(m_reply->isSending());
        m_reply->send();
        QTRY_VERIFY(!m_reply->isSending());
        QCOMPARE(m_fx->transport().sent, QStringList{replyPath});
    }

    // Without an open message nothing is sent, whatever the editor holds.
    void noOpenMessage()
    {
        write(QStringLiteral("to whom?"));
        QVERIFY(!sendAndWait());
        QVERIFY(m_fx->transport().sent.isEmpty());
        QVERIFY(m_fx->notices().isEmpty());
    }

    // The view may go while the reply is on its way: the reply still completes and empties the editor.
    void viewGoesWhileSending()
    {
        open();
        write(QStringLiteral("Bye"));
        m_reply->send();
        m_reply.reset();
        QTRY_COMPARE(m_fx->transport().sent.size(), 1);
        QTRY_COMPARE(m_editor->plainText(), QStringLiteral("\n"));
    }
};

QTEST_MAIN(QuickReplyTest)

#include "tst_quick_reply.moc"
