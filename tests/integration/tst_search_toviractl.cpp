// toviractl search: the tool run as a separate program on a box written by the application's own
// store (saves, a pin, a trash, a deletion), checking which messages a query finds and in what
// order, that each line is the record as `box dump` prints it, and how it answers bad input.

#include "BoxTestSupport.h"
#include "ToviractlRun.h"

#include "store/HiveService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace boxtest;
using toviractltest::Run;
using toviractltest::toviractl;
using tovira::email::Attachment;
using tovira::system::HiveService;

namespace {

// The child gets an empty standard input and UTC as its time zone, so anything it works out in
// local time comes out the same on every machine.
toviractltest::Run run(const QStringList &arguments)
{
    return toviractltest::run(arguments, {.input = {}, .limitFileSize = -1, .timeZone = QStringLiteral("UTC")});
}

// Keeps the ids in output order, so comparing with an expected list checks the order as well as
// the matches. A record without an _id adds an empty string and still makes the comparison fail.
QStringList idsOf(const QByteArray &jsonLines)
{
    QStringList ids;
    for (const QJsonObject &object : toviractltest::objects(jsonLines))
        ids << object.value(QStringLiteral("_id")).toString();
    return ids;
}

EmailPtr message(const QString &id, const QString &date, const QString &subject, const QString &body, QStringList tags)
{
    auto email = makeEmail(id, subject, std::move(tags));
    email->setReceivedDate(date);
    email->setTextData(body);
    email->senderName = QStringLiteral("Sender of ") + id;
    email->receivedFrom = id + QStringLiteral("@example.org");
    return email;
}

} // namespace

// One box is written in initTestCase() and then only read, so the tests and rows can run singly or
// in any order. A test that needs a different box has to make its own copy, as tornBox() does.
class TestSearchToviractl : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The store is given only the directory; the file name here has to be the one it writes there.
    QString boxPath() const { return m_dir.path() + QStringLiteral("/emails.box"); }

private Q_SLOTS:
    void initTestCase()
    {
        // Checked first, so a tool that was not built fails once with its path instead of failing
        // in every row.
        QVERIFY2(QFileInfo(toviractl()).isExecutable(), qPrintable(toviractl()));
        auto hive = HiveService::forDirectory(m_dir.path());
        // Keys in the box run a..f; dates in another order, so that newest-first is not key order.
        auto withFile = message(QStringLiteral("b-invoice"), QStringLiteral("2026-12-01T12:00:00Z"),
                                QStringLiteral("Your invoice"), QStringLiteral("The quarterly report is attached."), {"INBOX"});
        // The attachment is what lets -has:attachment leave this message out.
        withFile->setAttachments({Attachment{QStringLiteral("r.pdf"), QStringLiteral("application/pdf"), QStringLiteral("a"), 7}});
        // Newest first the dates run e-gone, a-koln, b-invoice, c-weekly, d-old. The offset on
        // c-weekly makes it 06:30 UTC on 20 November.
        runTask(hive->saveEmails({
            message(QStringLiteral("a-koln"), QStringLiteral("2026-12-10T09:00:00Z"), QStringLiteral("Reise nach Köln"),
                    QStringLiteral("Treffpunkt am Hauptbahnhof."), {"INBOX", "UNREAD"}),
            withFile,
            message(QStringLiteral("c-weekly"), QStringLiteral("2026-11-20T08:30:00+02:00"), QStringLiteral("Weekly report"),
                    QStringLiteral("Numbers inside."), {"SENT"}),
            message(QStringLiteral("d-old"), QStringLiteral("2026-10-01T10:00:00Z"), QStringLiteral("Old report draft"),
                    QStringLiteral("Draft body."), {"INBOX"}),
            message(QStringLiteral("e-gone"), QStringLiteral("2026-12-12T10:00:00Z"), QStringLiteral("Report to delete"),
                    QStringLiteral("Gone."), {"INBOX"}),
            message(QStringLiteral("f-undated"), QStringLiteral("not a date"), QStringLiteral("Report without a date"),
                    QStringLiteral("?"), {"INBOX"}),
        }));
        // These steps name saved ids, so they come after the save.
        runTask(hive->pinEmail(QStringLiteral("b-invoice")));
        runTask(hive->trashEmail(QStringLiteral("d-old")));
        runTask(hive->deleteEmail(QStringLiteral("e-gone")));
        // The tool opens the same file from another process, so the store has to be done with it
        // before the first test.
        runTask(hive->close());
    }

    void finds_data()
    {
        QTest::addColumn<QStringList>("query");
        QTest::addColumn<QStringList>("ids");
        // b-invoice matches by its body, the others by their subject. d-old is found although it
        // is in the trash; e-gone would come first with its date of 12 December had it not been
        // deleted.
        QTest::newRow("every folder, newest first, undated last")
            << QStringList{"report"} << QStringList{"b-invoice", "c-weekly", "d-old", "f-undated"};
        // Words narrow the result: c-weekly, d-old and f-undated have "report" but not
        // "quarterly".
        QTest::newRow("words in several arguments") << QStringList{"quarterly", "report"} << QStringList{"b-invoice"};
        QTest::newRow("accents and case") << QStringList{"KOLN"} << QStringList{"a-koln"};
        QTest::newRow("body word") << QStringList{"hauptbahn"} << QStringList{"a-koln"};
        // c-weekly is in SENT, and d-old was saved in INBOX but no longer counts as there once
        // trashed.
        QTest::newRow("in: names the folder") << QStringList{"in:inbox", "report"} << QStringList{"b-invoice", "f-undated"};
        QTest::newRow("a trash written by the store") << QStringList{"in:trash"} << QStringList{"d-old"};
        QTest::newRow("a pin written by the store") << QStringList{"is:pinned"} << QStringList{"b-invoice"};
        // "delete" stands only in the subject of e-gone. Finding nothing is still status 0, as
        // finds() checks for every row.
        QTest::newRow("a deleted message is gone") << QStringList{"delete"} << QStringList{};
        QTest::newRow("sender address") << QStringList{"from:c-weekly@example.org"} << QStringList{"c-weekly"};
        // a-koln (10 December) is too late and d-old (1 October) too early; f-undated has no date
        // to compare and is left out.
        QTest::newRow("dates") << QStringList{"after:2026-11-01", "before:2026-12-05"} << QStringList{"b-invoice", "c-weekly"};
        // Of the four hits for "report", -in:trash drops d-old and -has:attachment drops
        // b-invoice.
        QTest::newRow("excluded") << QStringList{"report", "-in:trash", "-has:attachment"} << QStringList{"c-weekly", "f-undated"};
        // No subject or body has the word, so all five remaining messages come back. The INBOX tag
        // does not count as a hit for "box".
        QTest::newRow("after --, an option is a query (excluding the word box)")
            << QStringList{"--", "--box"} << QStringList{"a-koln", "b-invoice", "c-weekly", "d-old", "f-undated"};
    }

    void finds()
    {
        QFETCH(QStringList, query);
        QFETCH(QStringList, ids);
        // The query goes last, so a row that starts with "--" ends the options only after the real
        // --box has been read.
        const Run result = run(QStringList{QStringLiteral("search"), QStringLiteral("--box"), boxPath()} + query);
        QCOMPARE(result.status, 0);
        QCOMPARE(idsOf(result.out), ids);
        QVERIFY2(result.err.isEmpty(), result.err.constData());
    }

    // Each line is the record exactly as `box dump` prints it, so the two can be fed to the same tools.
    void linesAreDumpLines()
    {
        const Run search = run({QStringLiteral("search"), QStringLiteral("--box"), boxPath(), QStringLiteral("invoice")});
        const Run dump = run({QStringLiteral("box"), QStringLiteral("dump"), boxPath()});
        QCOMPARE(search.status, 0);
        QCOMPARE(dump.status, 0);
        const QList<QByteArray> found = search.out.split('\n');
        QVERIFY(found.size() >= 1);
        QVERIFY(dump.out.split('\n').contains(found.first()));
        // Splitting empty output still gives one empty piece, so this check is what proves that a
        // record was found. It also shows that the pin made by the store reaches the printed line.
        QVERIFY(found.first().contains("\"PINNED\""));
    }

    // BOX and MISSING are placeholders that badInput() turns into paths. Status 2 goes with a
    // wrong command line, 1 with a box that is not there.
    void badInput_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("no query") << QStringList{"search", "--box", "BOX"} << 2 << QByteArray("usage:");
        QTest::newRow("a blank query") << QStringList{"search", "--box", "BOX", "  "} << 2 << QByteArray("usage:");
        QTest::newRow("--box without a file") << QStringList{"search", "report", "--box"} << 2 << QByteArray("usage:");
        QTest::newRow("no such box") << QStringList{"search", "--box", "MISSING", "report"} << 1 << QByteArray("no such box file");
    }

    void badInput()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QByteArray, error);
        // The replacement is case-sensitive, so BOX becomes the path while the option --box stays
        // as it is.
        arguments.replaceInStrings(QStringLiteral("MISSING"), m_dir.path() + QStringLiteral("/missing.box"));
        arguments.replaceInStrings(QStringLiteral("BOX"), boxPath());
        const Run result = run(arguments);
        QCOMPARE(result.status, status);
        QVERIFY2(result.err.contains(error), result.err.constData());
        // Errors go to standard error only, so a program reading the records never gets an error
        // text among them.
        QVERIFY(result.out.isEmpty());
    }

    // A box with a torn last frame: what can be read is searched, the damage is said, status 1, and
    // the file is left as it was (search only reads).
    void tornBox()
    {
        QTemporaryDir dir;
        const QString torn = dir.path() + QStringLiteral("/emails.box");
        QByteArray bytes = readAll(boxPath());
        // The added bytes start a frame that never finishes. The frames before it are unchanged,
        // so a-koln can still be found.
        bytes.append(QByteArray::fromHex("40000000"));
        bytes.append("cut short");
        writeAll(torn, bytes);
        const Run result = run({QStringLiteral("search"), QStringLiteral("--box"), torn, QStringLiteral("koln")});
        QCOMPARE(result.status, 1);
        QCOMPARE(idsOf(result.out), QStringList{QStringLiteral("a-koln")});
        QVERIFY2(result.err.contains("bad tail"), result.err.constData());
        // Comparing all bytes shows that the bad tail was neither cut off nor repaired.
        QCOMPARE(readAll(torn), bytes);
    }
};

// No window is needed here, so the test runs with a core application and no display.
QTEST_GUILESS_MAIN(TestSearchToviractl)
#include "tst_search_toviractl.moc"
