// The quick reply under an open message, without its view: the reply it sends (keys and values), what
// it empties when the reply went out and what it keeps when it did not, the press on an empty editor,
// and presses that come while a reply is on its way.

#include "AnsweringTransport.h"
#include "FakePlatform.h"
#include "InMemoryEmailStore.h"
#include "TestTokens.h"
#include "domain/api/ApiService.h"
#include "domain/api/ToviraSnackbar.h"
#include "domain/auth/JwtService.h"
#include "domain/email/EmailService.h"
#include "domain/system/DotEnv.h"
#include "domain/text_editor/TextEditorController.h"
#include "domain/user/SessionTokenStore.h"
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

    std::unique_ptr<FakePlatform> m_platform;
    std::unique_ptr<InMemoryEmailStore> m_store;
    AnsweringTransport *m_transport = nullptr;
    std::unique_ptr<email::EmailService> m_mail;
    std::unique_ptr<user::UserService> m_users;
    std::unique_ptr<text_editor::TextEditorController> m_editor;
    std::unique_ptr<QuickReply> m_reply;
    QStringList m_notices;
    QTemporaryDir m_dir;

    void open(const QString &subject = QStringLiteral("Plans"))
    {
        m_mail->updateSelectedEmail(email::Email::fromJson(QJsonObject{
            {QStringLiteral("_id"), QStringLiteral("m1")},
            {QStringLiteral("subject"), subject},
            {QStringLiteral("received_from"), QStringLiteral("ana@example.org")},
            {QStringLiteral("received_date"), QStringLiteral("2024-05-01T10:00:00.000Z")},
            {QStringLiteral("text_data"), QString::fromLatin1(QByteArray("Shall we meet?").toBase64())},
            {QStringLiteral("tags"), QJsonArray{QStringLiteral("INBOX")}},
        }));
    }

    void write(const QString &text, bool bold = false)
    {
        QTextCursor cursor(m_editor->document());
        cursor.movePosition(QTextCursor::End);
        QTextCharFormat format;
        format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
        cursor.insertText(text, format);
    }

    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile out(path);
        if (out.open(QIODevice::WriteOnly))
            out.write(bytes);
        return path;
    }

    void attach(const QString &path)
    {
        const int before = m_mail->uploadedFiles().size();
        m_mail->uploadPaths({path});
        QTRY_COMPARE(m_mail->uploadedFiles().size(), before + 1);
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
        resetApplicationState();
        m_platform = std::make_unique<FakePlatform>();
        m_platform->secureStore.entries[user::SessionTokenStore::key()] = testtokens::validToken();
        QVERIFY(system::DotEnv::instance().load(QStringLiteral("API_URL=http://127.0.0.1:9/api\n")));
        auto transport = std::make_unique<AnsweringTransport>();
        m_transport = transport.get();
        m_store = std::make_unique<InMemoryEmailStore>();
        m_mail = std::make_unique<email::EmailService>(m_store.get(), std::make_unique<api::ApiService>(std::move(transport)));
        m_users = std::make_unique<user::UserService>(std::make_unique<auth::JwtService>());
        m_users->setSelectedAccountEmail(QStringLiteral("me@gmail.com"));
        m_editor = std::make_unique<text_editor::TextEditorController>(nullptr);
        m_reply = std::make_unique<QuickReply>(m_mail.get(), m_users.get(), m_editor.get());
        m_notices.clear();
        connect(&api::ToviraSnackbar::instance(), &api::ToviraSnackbar::requested, this, [this](int kind, const QString &text) {
            static const char *names[] = {"error", "success", "info"};
            m_notices << QString::fromLatin1(names[kind]) + QLatin1Char(' ') + text;
        });
    }

    void cleanup()
    {
        QTest::qWait(5);
        disconnect(&api::ToviraSnackbar::instance(), nullptr, this, nullptr);
        m_reply.reset();
        m_editor.reset();
        m_users.reset();
        m_mail.reset();
        m_store.reset();
        resetApplicationState();
        m_platform.reset();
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
        m_mail->setIsComposeSelected(true);
        QSignalSpy replied(m_reply.get(), &QuickReply::replied);

        QVERIFY(sendAndWait());
        QCOMPARE(m_transport->sent, QStringList{replyPath});
        const QJsonObject body = m_transport->bodies.first();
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
        QVERIFY(m_mail->uploadedFiles().isEmpty());
        QVERIFY(!m_mail->isComposeSelected());
        QCOMPARE(replied.size(), 1);
        QCOMPARE(m_notices, QStringList{QStringLiteral("success Email replied successfully.")});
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
        QCOMPARE(m_transport->sent.size(), sends ? 1 : 0);
        if (!sends) {
            QCOMPARE(m_notices, QStringList{QStringLiteral("error ") + QuickReply::nothingToSendText()});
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
        m_transport->statuses[replyPath] = status;
        if (fileGone)
            QVERIFY(QFile::remove(path));
        m_mail->setIsComposeSelected(true);

        QVERIFY(!sendAndWait());
        QCOMPARE(m_editor->plainText(), QStringLiteral("Long answer I do not want to type again\n"));
        QCOMPARE(m_mail->uploadedFiles().size(), 1);
        QCOMPARE(m_notices, QStringList{notice});
        QCOMPARE(m_transport->sent.size(), fileGone ? 0 : 1);
        QVERIFY(!m_reply->isSending());

        // And once the backend takes it, it goes.
        m_transport->statuses.clear();
        if (fileGone)
            m_mail->clearUploadedFiles();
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
        QCOMPARE(m_transport->sent, QStringList{replyPath});
    }

    // Without an open message nothing is sent, whatever the editor holds.
    void noOpenMessage()
    {
        write(QStringLiteral("to whom?"));
        QVERIFY(!sendAndWait());
        QVERIFY(m_transport->sent.isEmpty());
        QVERIFY(m_notices.isEmpty());
    }

    // The view may go while the reply is on its way: the reply still completes and empties the editor.
    void viewGoesWhileSending()
    {
        open();
        write(QStringLiteral("Bye"));
        m_reply->send();
        m_reply.reset();
        QTRY_COMPARE(m_transport->sent.size(), 1);
        QTRY_COMPARE(m_editor->plainText(), QStringLiteral("\n"));
    }
};

QTEST_MAIN(QuickReplyTest)

#include "tst_quick_reply.moc"
