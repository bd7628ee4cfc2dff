// Saving attachments: one file or all of them zipped, through the save dialog and the mail service
// over a scripted backend, into real files in a temporary directory. The archives are opened back
// with libzip.
#include "AwaitTask.h"
#include "MailTestFixture.h"
#include "domain/user/SessionTokenStore.h"
#include "domain/api/ApiService.h"
#include "layout/ToviraSnackbar.h"
#include "domain/email/EmailService.h"
#include "domain/system/DotEnv.h"
#include "domain/system/ServiceRegistry.h"
#include "pages/email/details/AttachmentDownloader.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QCoroTimer>
#include <QTimer>

#include <zip.h>

using namespace tovira;
using pages::AttachmentDownloader;
using Outcome = AttachmentDownloader::Outcome;

namespace {

// Builds the JSON the scripted backend sends for one attachment. The size counts decoded bytes,
// not Base64 characters: piece("first") says 5, while its data is 8 characters long.
QJsonObject piece(const QByteArray &bytes)
{
    return {{QStringLiteral("size"), bytes.size()}, {QStringLiteral("data"), QString::fromLatin1(bytes.toBase64())}};
}

// name → content of every entry, in archive order, read with libzip.
QList<std::pair<QString, QByteArray>> readZip(const QString &path)
{
    // An archive that cannot be opened comes back as this empty list, so callers compare the entry
    // count before they index into the result.
    QList<std::pair<QString, QByteArray>> entries;
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, i, 0, &stat);
        // Sized from the entry's uncompressed length, so that a single read takes the whole
        // content.
        QByteArray content(static_cast<qsizetype>(stat.size), '\0');
        zip_file_t *file = zip_fopen_index(archive, i, 0);
        zip_fread(file, content.data(), stat.size);
        zip_fclose(file);
        // The name in stat belongs to the open archive and must be copied into a QString before
        // zip_close releases it.
        entries.append({QString::fromUtf8(stat.name), content});
    }
    zip_close(archive);
    return entries;
}

// A missing file reads like an empty one, so this proves something only when compared with
// non-empty bytes.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each test scripts the backend and the dialog first, then runs the downloader and checks the
// outcome, the notices and the files on disk. An answer set after the run starts may come too
// late.
class AttachmentDownloaderTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<MailTestFixture> m_fx;
    // Outlives cleanup, which resets just the fixture; the next init replaces it, and
    // QTemporaryDir then removes the old directory with its files.
    std::unique_ptr<QTemporaryDir> m_dir;

    // Builds a path without creating anything. It needs the directory that init makes.
    QString at(const QString &name) const { return m_dir->filePath(name); }
    void answer(const QString &path, int status, const QJsonValue &body)
    {
        m_fx->transport().answers.insert(path, ScriptedTransport::jsonOf(status, body));
    }
    // A QCoro task can only be moved, hence std::move. Handing back the awaited result lets the
    // tests read as straight-line code.
    Outcome run(QCoro::Task<Outcome> task) { return awaitTask(std::move(task)); }

private slots:
    // Qt Test calls this before every test function and every data row, so notices, sent requests
    // and scripted answers do not carry over.
    void init()
    {
        m_fx = std::make_unique<MailTestFixture>(MailTestFixture::Service::Registered);
        // Anything the test did not script fails as a broken backend would.
        m_fx->transport().fallback = ScriptedTransport::jsonOf(500, QJsonObject{{QStringLiteral("message"), QStringLiteral("no")}});
        m_dir = std::make_unique<QTemporaryDir>();
    }

    void cleanup()
    {
        // Runs the event loop briefly while the fixture still exists, so that work a test left
        // queued does not meet destroyed services.
        QTest::qWait(5);
        m_fx.reset();
    }

    void savesOneAttachmentReplacingAnExistingFile()
    {
        // The length is given because the content holds a zero byte: taken as a C string it would
        // end after 16 of its 19 bytes.
        const QByteArray pdf("%PDF-1.4 binary \x00\x01\xff", 19);
        answer("/email/download/email/m1/attachment/a1", 200, piece(pdf));
        QFile existing(at("report.pdf"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        // With a shorter old file, a write that failed to truncate would go unnoticed; here
        // leftovers would show up behind the new bytes.
        existing.write("old contents that are longer than the new ones, to see a full replacement");
        existing.close();
        m_fx->platform().fileDialogs.answer = at("report.pdf");

        AttachmentDownloader downloader;
        // Attached before the download starts, or the first of the two changes would be missed.
        QSignalSpy running(&downloader, &AttachmentDownloader::runningChanged);
        // The name carries directory parts on purpose. The file goes where the dialog answers, and
        // the name only serves as the suggestion.
        QCOMPARE(run(downloader.downloadOne("m1", "a1", "../../etc/report.pdf")), Outcome::Saved);

        QCOMPARE(m_fx->platform().fileDialogs.asked, QStringList{"report.pdf"}); // suggested as a base name
        QCOMPARE(fileBytes(at("report.pdf")), pdf);
        QCOMPARE(m_fx->notices(), QStringList{"success File downloaded successfully."});
        QCOMPARE(running.count(), 2); // shown while it ran, gone after
        QCOMPARE(downloader.running(), 0);
    }

    // Attachments arrive in the Base64 forms bodies come in; each decodes to the same bytes.
    void savesEveryBase64Form_data()
    {
        QTest::addColumn<QString>("data");
        // The first three bytes encode to "+//+" in the standard alphabet and "-__-" in the
        // URL-safe one, so those rows really send different text.
        const QByteArray bytes("\xfb\xff\xfe binary?>", 12);
        const QString standard = QString::fromLatin1(bytes.toBase64());
        QTest::newRow("standard, padded") << standard;
        QTest::newRow("standard, unpadded") << QString(standard).remove(u'=');
        QTest::newRow("URL-safe") << QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
        // A line break after the eighth character, as in wrapped mail bodies; the decoder has to
        // pass over it.
        QTest::newRow("in lines") << standard.left(8) + QStringLiteral("\r\n") + standard.mid(8);
    }

    void savesEveryBase64Form()
    {
        QFETCH(QString, data);
        answer("/email/download/email/m1/attachment/a1", 200, QJsonObject{{"size", 12}, {"data", data}});
        m_fx->platform().fileDialogs.answer = at("blob.bin");
        AttachmentDownloader downloader;
        QCOMPARE(run(downloader.downloadOne("m1", "a1", "blob.bin")), Outcome::Saved);
        QCOMPARE(fileBytes(at("blob.bin")), QByteArray("\xfb\xff\xfe binary?>", 12));
    }

    void failuresLeaveExistingFilesAlone_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonValue>("body");
        QTest::newRow("transfer fails") << 500 << QJsonValue(QJsonObject{{"message", "boom"}});
        QTest::newRow("not Base64") << 200 << QJsonValue(QJsonObject{{"size", 3}, {"data", "***not base64***"}});
        // Four characters would decode to the three bytes announced, so the size agrees and only
        // the mix of "+" with "_" is left to refuse.
        QTest::newRow("two Base64 alphabets") << 200 << QJsonValue(QJsonObject{{"size", 3}, {"data", "+_8A"}});
        QTest::newRow("no data") << 200 << QJsonValue(QJsonObject{{"size", 3}});
    }

    // The dialog has already agreed to the existing file, so its old content survives only if
    // nothing is written before the answer has been fetched and decoded.
    void failuresLeaveExistingFilesAlone()
    {
        QFETCH(int, status);
        QFETCH(QJsonValue, body);
        answer("/email/download/email/m1/attachment/a1", status, body);
        QFile existing(at("keep.txt"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("precious");
        existing.close();
        m_fx->platform().fileDialogs.answer = at("keep.txt");

        AttachmentDownloader downloader;
        QCOMPARE(run(downloader.downloadOne("m1", "a1", "keep.txt")), Outcome::Failed);
        QCOMPARE(fileBytes(at("keep.txt")), QByteArray("precious"));
        QCOMPARE(m_fx->notices(), QStringList{"error An error has ocurred when downloading the file."});
    }

    void cancellingWritesNothingAndSaysNothing()
    {
        // Both requests would succeed if they were sent, so an empty directory at the end is due
        // to the cancelled dialog alone.
        answer("/email/download/email/m1/attachment/a1", 200, piece("x"));
        answer("/email/download/email/m1/attachments", 200, QJsonArray{piece("x")});
        m_fx->platform().fileDialogs.answer = std::nullopt;

        AttachmentDownloader downloader;
        QCOMPARE(run(downloader.downloadOne("m1", "a1", "a.txt")), Outcome::Cancelled);
        QCOMPARE(run(downloader.downloadAllZipped("m1", {"a.txt"})), Outcome::Cancelled);
        QCOMPARE(m_fx->platform().fileDialogs.asked, (QStringList{"a.txt", "attachments"}));
        // The dialog comes before the transfer: no request goes out until a target has been
        // chosen.
        QVERIFY(m_fx->transport().sent.isEmpty());
        QVERIFY(m_fx->notices().isEmpty());
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{});
    }

    void zipsEveryAttachmentInOrder_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain name") << "mail" << "mail.zip";
        // The suffix is added without looking at the chosen name, so "mail.zip" is written as
        // "mail.zip.zip".
        QTest::newRow("already .zip") << "mail.zip" << "mail.zip.zip";
    }

    void zipsEveryAttachmentInOrder()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        const QByteArray png("\x89PNG\r\n\x1a\n", 8);
        answer("/email/download/email/m1/attachments", 200,
               QJsonArray{piece("first"), piece(png), piece("third"), piece("fourth")});
        m_fx->platform().fileDialogs.answer = at(chosen);

        AttachmentDownloader downloader;
        // Names and pieces are matched by position. Both slash and backslash count as directory
        // separators, so the second entry becomes "img.png" and the fourth "y.doc".
        QCOMPARE(run(downloader.downloadAllZipped("m1", {"notes.txt", "../../.ssh/img.png", "notes.txt", "C:\\x\\y.doc"})),
                 Outcome::Saved);

        const auto entries = readZip(at(written));
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries[0], std::make_pair(QStringLiteral("notes.txt"), QByteArray("first")));
        QCOMPARE(entries[1], std::make_pair(QStringLiteral("img.png"), png));
        // The same name twice would be ambiguous when unpacked; the second gets a number.
        QCOMPARE(entries[2], std::make_pair(QStringLiteral("notes (2).txt"), QByteArray("third")));
        QCOMPARE(entries[3], std::make_pair(QStringLiteral("y.doc"), QByteArray("fourth")));
        QCOMPARE(m_fx->notices(), QStringList{"success Files downloaded and zipped successfully."});
        // Only the suffixed path is written; in both rows nothing may appear under the chosen name
        // itself.
        QVERIFY(!QFile::exists(at(chosen)) || chosen == written);
    }

    void zipFailuresWriteNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<QStringList>("filenames");
        QTest::newRow("transfer fails") << 500 << QJsonValue(QJsonObject{}) << QStringList{"a"};
        // With two pieces for one name the pairing by position breaks down, so the whole download
        // fails instead of zipping the part that matches.
        QTest::newRow("more pieces than attachments")
            << 200 << QJsonValue(QJsonArray{piece("a"), piece("b")}) << QStringList{"a"};
        QTest::newRow("not Base64") << 200 << QJsonValue(QJsonArray{QJsonObject{{"size", 1}, {"data", "%%%"}}})
                                    << QStringList{"a"};
        // The object would be a valid single attachment, but this request has to be answered with
        // an array.
        QTest::newRow("not a list") << 200 << QJsonValue(QJsonObject{{"size", 1}, {"data", "YQ=="}}) << QStringList{"a"};
    }

    void zipFailuresWriteNothing()
    {
        QFETCH(int, status);
        QFETCH(QJsonValue, body);
        QFETCH(QStringList, filenames);
        answer("/email/download/email/m1/attachments", status, body);
        m_fx->platform().fileDialogs.answer = at("all");

        AttachmentDownloader downloader;
        QCOMPARE(run(downloader.downloadAllZipped("m1", filenames)), Outcome::Failed);
        // Looks for "all.zip" since that is the name a successful run would write for the choice
        // "all".
        QVERIFY(!QFile::exists(at("all.zip")));
        QCOMPARE(m_fx->notices(), QStringList{"error An error has ocurred when downloading the attachments."});
    }

    // Checks the archive with a reader other than libzip, and skips where that tool is not
    // installed.
    void archiveOpensWithTheStandardTool()
    {
        const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
        if (unzip.isEmpty())
            QSKIP("no unzip tool on this machine");
        // One name needs UTF-8 and one entry is long and repetitive, so name encoding and larger
        // content are both covered.
        const QByteArray zip = AttachmentDownloader::buildZip({{"Zürich résumé.txt", "bonjour"}, {"b.bin", QByteArray(5000, 'z')}});
        QVERIFY(AttachmentDownloader::writeAtomically(at("t.zip"), zip));
        QProcess process;
        // The -t option makes unzip read every entry and compare its checksum; exit code 0 means
        // it found no error.
        process.start(unzip, {"-t", at("t.zip")});
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), 0);
        // The -Z1 option prints bare entry names, one per line, which keeps the comparison free of
        // table layout.
        process.start(unzip, {"-Z1", at("t.zip")});
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
                 (QStringList{"Zürich résumé.txt", "b.bin"}));
    }

    // The writer reports false for a missing parent directory and does not create it.
    void writeFailsIntoAMissingDirectory()
    {
        QVERIFY(!AttachmentDownloader::writeAtomically(at("missing/dir/file.txt"), "x"));
        QVERIFY(!QFile::exists(at("missing/dir/file.txt")));
    }
};

// Starts a QCoreApplication without a GUI; the save dialog is the scripted one of the fixture.
QTEST_GUILESS_MAIN(AttachmentDownloaderTest)
#include "tst_attachment_downloader.moc"
