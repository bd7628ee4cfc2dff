// toviractl box dump|verify|import|compact: the tool run as a separate program on real files, on a box
// written by the app, on one cut short by hand, and on damaged ones: nothing that checks out is dropped
// without --force, nothing is written before every input line is checked, no failure leaves a lock.

#include "BoxTestSupport.h"
#include "ToviractlRun.h"

#include "store/FrameCodec.h"
#include "store/HiveService.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>


using namespace boxtest;
using toviractltest::objects;
using toviractltest::Run;
using toviractltest::toviractl;
using tovira::email::Attachment;
using tovira::system::HiveService;

namespace {

// `toviractl box ...`; `limitFileSize` as in RunOptions.
toviractltest::Run run(const QStringList &arguments, const QByteArray &input = QByteArray(), qint64 limitFileSize = -1)
{
    return toviractltest::run(QStringList{QStringLiteral("box")} + arguments, {.input = input, .limitFileSize = limitFileSize, .timeZone = {}});
}

QByteArray withChecksum(QByteArray frame)
{
    char crc[4];
    qToLittleEndian(tovira::store::frameChecksum(frame.constData(), frame.size()), crc);
    frame.append(crc, 4);
    return frame;
}

// The offsets at which the frames of a box file start.
QList<qint64> frameOffsets(const QByteArray &bytes)
{
    QList<qint64> offsets;
    for (qint64 at = 0; at + 4 <= bytes.size(); at += qFromLittleEndian<quint32>(bytes.constData() + at))
        offsets << at;
    return offsets;
}

} // namespace

// The tests share one box in m_dir, written once by initTestCase. They run verify and dump on it
// directly; a test that imports, compacts or damages works in a QTemporaryDir of its own. Keep it
// so: the expected counts (9 frames, 5 live keys) and the comparisons with a dump of boxPath()
// rely on that file staying as it was written.
class TestBoxToviractl : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString boxPath() const { return m_dir.path() + QStringLiteral("/emails.box"); }

private Q_SLOTS:
    void initTestCase()
    {
        // When this check fails, Qt Test runs none of the test functions, so a missing program
        // shows up as one clear failure with its path.
        QVERIFY2(QFileInfo(toviractl()).isExecutable(), qPrintable(toviractl()));
        // A box written by the application's own code path: saved records, tag changes, a deletion.
        auto hive = HiveService::forDirectory(m_dir.path());
        QList<EmailPtr> emails;
        for (int i = 0; i < 6; ++i) {
            // Ids count down while i counts up: i = 0 gives id-5 with <p>0</p>, i = 5 gives id-0
            // with <p>5</p>. Records are thus handed over in the reverse of key order, and the
            // dump test can tell key order from the order of saving.
            auto email = makeEmail(QStringLiteral("id-%1").arg(5 - i));
            email->setTextHtml(QStringLiteral("<p>%1</p>").arg(i));
            email->setGoogleLabels({QStringLiteral("IMPORTANT")});
            // i = 2 is id-3, the record deleted below. Its attachment therefore reaches a dump
            // only where the deletion is lost.
            if (i == 2)
                email->setAttachments({Attachment{QStringLiteral("r.pdf"), QStringLiteral("application/pdf"), QStringLiteral("a-2"), 77}});
            // i = 3 is id-2: the reply is a whole nested email here, while id-1 below holds just
            // an id. Together with the records without a reply, this covers the three kinds of
            // value that dumpAnAppBox looks for.
            if (i == 3)
                email->setReply(makeEmail(QStringLiteral("older")));
            if (i == 4)
                email->setReply(QStringLiteral("id-0"));
            emails << email;
        }
        // The six saves make six frames. Pinning, trashing and deleting append one frame each,
        // which gives the nine frames that later tests count on. The deletion has to stay the last
        // step, because verifyAndDumpABoxCutShortByHand tears the last frame and expects id-3 to
        // return.
        runTask(hive->saveEmails(emails));
        runTask(hive->pinEmail(QStringLiteral("id-1")));
        runTask(hive->trashEmail(QStringLiteral("id-2")));
        runTask(hive->deleteEmail(QStringLiteral("id-3")));
        // Closed before the tool is started, so that its runs meet a finished file which this
        // process no longer holds open.
        runTask(hive->close());
    }

    // Of the 9 frames 5 are live, for id-0, id-1, id-2, id-4 and id-5. The other 4 are the first
    // versions of id-1, id-2 and id-3 and the deletion frame itself. The deleted entries counter
    // stays at 3, one for each record that was replaced or removed; the deletion frame does not
    // add to it.
    void verifyAnAppBox()
    {
        const Run result = run({QStringLiteral("verify"), boxPath()});
        QCOMPARE(result.status, 0);
        QVERIFY2(result.out.contains("frames: 9\n"), result.out.constData());
        QVERIFY(result.out.contains("live keys: 5\n"));
        QVERIFY(result.out.contains("superseded frames: 4\n"));
        QVERIFY(result.out.contains("deleted entries counter: 3\n"));
        QVERIFY(result.out.contains("bad tail: none\n"));
    }

    void dumpAnAppBox()
    {
        const Run result = run({QStringLiteral("dump"), boxPath()});
        QCOMPARE(result.status, 0);
        QVERIFY(result.err.isEmpty());
        const QList<QJsonObject> records = objects(result.out);
        QStringList ids;
        for (const QJsonObject &record : records)
            ids << record.value(QStringLiteral("_id")).toString();
        // Records come out in key order, without id-3. This comparison also guards the indexes
        // below, since a mismatch ends the test here: after the gap, index 3 is id-4 and index 4
        // is id-5.
        QCOMPARE(ids, (QStringList{QStringLiteral("id-0"), QStringLiteral("id-1"), QStringLiteral("id-2"), QStringLiteral("id-4"), QStringLiteral("id-5")}));
        const EmailPtr first = Email::fromJson(records.at(0));
        QCOMPARE(first->textData(), makeEmail(QStringLiteral("id-0"))->textData());
        QCOMPARE(first->textHtml(), QStringLiteral("<p>5</p>"));
        QCOMPARE(Email::fromJson(records.at(1))->tags, (QStringList{QStringLiteral("INBOX"), QStringLiteral("PINNED")}));
        QCOMPARE(std::get<QString>(Email::fromJson(records.at(1))->reply()), QStringLiteral("id-0")); // no fetcher: the id stays
        const EmailPtr trashed = Email::fromJson(records.at(2));
        QCOMPARE(trashed->tags, QStringList{QStringLiteral("TRASH")});
        // std::get throws if the reply came back as a plain id, so this line also proves that the
        // nested email survived both the dump and the move to the trash.
        QCOMPARE(std::get<EmailPtr>(trashed->reply())->id, QStringLiteral("older"));
        QVERIFY(std::holds_alternative<std::monostate>(Email::fromJson(records.at(3))->reply()));
        QCOMPARE(Email::fromJson(records.at(4))->textHtml(), QStringLiteral("<p>0</p>"));
        QCOMPARE(Email::fromJson(records.at(4))->googleLabels(), QStringList{QStringLiteral("IMPORTANT")});
    }

    // The dump's output is fed unchanged to import, and the copy must dump to the same bytes. The
    // copy has 5 frames where the source has 9, since a dump carries the live records and not
    // their history. The count is taken after the second import, so it also shows that records
    // already present add no frames.
    void importRoundTrip()
    {
        const Run dumped = run({QStringLiteral("dump"), boxPath()});
        QTemporaryDir other;
        const QString copy = other.path() + QStringLiteral("/copy.box");
        const Run imported = run({QStringLiteral("import"), copy}, dumped.out);
        QCOMPARE(imported.status, 0);
        QVERIFY2(imported.out.contains("5 stored, 0 already present"), imported.out.constData());
        QCOMPARE(run({QStringLiteral("dump"), copy}).out, dumped.out);
        // Importing again stores nothing new, as saveEmails does.
        const Run again = run({QStringLiteral("import"), copy}, dumped.out);
        QVERIFY(again.out.contains("0 stored, 5 already present"));
        QCOMPARE(run({QStringLiteral("verify"), copy}).out.contains("frames: 5\n"), true);
    }

    void importRejectsABadLineAndStoresNothing()
    {
        QTemporaryDir other;
        const QString file = other.path() + QStringLiteral("/emails.box");
        const Run result = run({QStringLiteral("import"), file}, "{\"_id\":\"a\"}\n{\"_id\":\"b\",\"subject\":3}\n");
        QCOMPARE(result.status, 1);
        QVERIFY2(result.err.contains("line 2"), result.err.constData());
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(run({QStringLiteral("import"), file}, "not json\n").status, 1);
    }

    void importIntoABoxThatIsOpenFails()
    {
        QTemporaryDir other;
        // The variable must outlive the run below: it keeps the box open in this process, while
        // the tool tries to open the same file from another one.
        auto box = openBox(mailStore(other.path()));
        const Run result = run({QStringLiteral("import"), other.path() + QStringLiteral("/emails.box")}, "{\"_id\":\"a\"}\n");
        QCOMPARE(result.status, 1);
        QVERIFY2(result.err.contains("already open in another process"), result.err.constData());
        QCOMPARE(box->size(), 0);
    }

    void verifyAndDumpABoxCutShortByHand()
    {
        QTemporaryDir other;
        const QString file = other.path() + QStringLiteral("/emails.box");
        const QByteArray full = readAll(boxPath());
        // Nine bytes are fewer than the last frame has, so that frame loses its end and the 8
        // before it stay whole.
        writeAll(file, full.left(full.size() - 9));
        const Run verified = run({QStringLiteral("verify"), file});
        QCOMPARE(verified.status, 1);
        QVERIFY2(verified.out.contains("frames: 8\n"), verified.out.constData());
        QVERIFY(verified.out.contains("bad tail: at offset "));
        const Run dumped = run({QStringLiteral("dump"), file});
        QCOMPARE(dumped.status, 1); // what could be read is dumped, and the damage is not hidden
        QVERIFY2(dumped.err.contains("bad tail at offset"), dumped.err.constData());
        QVERIFY(dumped.err.contains("bytes from there on hold 0 frames that check out"));
        // The last frame (the deletion of id-3) is gone, so id-3 is back.
        QCOMPARE(objects(dumped.out).size(), 6);
        // Both only read: the file is as it was.
        QCOMPARE(fileSize(file), full.size() - 9);
        // compact opens it as the application does, repairing the tail.
        // Nothing that checks out lies behind the torn frame: cut as the application cuts it, and said.
        const Run compacted = run({QStringLiteral("compact"), file});
        QCOMPARE(compacted.status, 0);
        QVERIFY(compacted.err.contains("Recovering corrupted box."));
        QVERIFY2(compacted.err.contains("bytes holding 0 frames that check out are cut off"), compacted.err.constData());
        const Run after = run({QStringLiteral("verify"), file});
        QCOMPARE(after.status, 0);
        // The 8 whole frames held 6 live records and the old versions of id-1 and id-2, which the
        // compaction left out.
        QVERIFY(after.out.contains("frames: 6\n"));
        QVERIFY(after.out.contains("superseded frames: 0\n"));
    }

    void verifyAnUndecodableFrame()
    {
        QTemporaryDir other;
        const QString file = other.path() + QStringLiteral("/emails.box");
        // Eight bytes here and four of checksum make the 12 that the length field states. The
        // checksum is computed over all that precedes it and is correct, so the frame passes that
        // check and fails later, when its value is decoded: 2a is the type id 42 named in the
        // error.
        QByteArray frame = QByteArray::fromHex("0c000000 0101 61 2a");
        char crc[4];
        qToLittleEndian(tovira::store::frameChecksum(frame.constData(), frame.size()), crc);
        frame.append(crc, 4);
        writeAll(file, readAll(boxPath()) + frame);
        const Run verified = run({QStringLiteral("verify"), file});
        QCOMPARE(verified.status, 1);
        // The frame was appended to a copy of the shared box, so its offset equals that box's
        // size.
        QVERIFY2(verified.out.contains("undecodable frame: at offset " + QByteArray::number(fileSize(boxPath()))
                                       + ": Cannot read, unknown typeId: 42."),
                 verified.out.constData());
        // dump shows every record around it, and says what it passed over.
        const Run dumped = run({QStringLiteral("dump"), file});
        QCOMPARE(dumped.status, 1);
        QCOMPARE(dumped.out, run({QStringLiteral("dump"), boxPath()}).out);
        QVERIFY2(dumped.err.contains("undecodable frame of 12 bytes at offset"), dumped.err.constData());
        // A compaction would leave it behind: not without --force.
        const Run refused = run({QStringLiteral("compact"), file});
        QCOMPARE(refused.status, 1);
        QVERIFY2(refused.err.contains("--force"), refused.err.constData());
        // The refusal must leave the file byte for byte as it was, the undecodable frame included.
        QCOMPARE(readAll(file), readAll(boxPath()) + frame);
        QVERIFY(!QFileInfo::exists(other.path() + QStringLiteral("/emails.lock")));
        const Run forced = run({QStringLiteral("compact"), file, QStringLiteral("--force")});
        QCOMPARE(forced.status, 0);
        QVERIFY(forced.err.contains("undecodable frame of 12 bytes"));
        QCOMPARE(run({QStringLiteral("verify"), file}).status, 0);
        QCOMPARE(run({QStringLiteral("dump"), file}).out, dumped.out);
    }

    // Both actions that write to a box must refuse and give way to --force alike, so the test
    // below runs once for each row.
    void framesBehindABadChecksumAreCutOnlyWithForce_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("import") << QStringLiteral("import");
        QTest::newRow("compact") << QStringLiteral("compact");
    }

    void framesBehindABadChecksumAreCutOnlyWithForce()
    {
        QFETCH(QString, action);
        // The app's box with one bit flipped in its third frame: six frames that check out lie behind.
        QByteArray bytes = readAll(boxPath());
        const QList<qint64> offsets = frameOffsets(bytes);
        // Guards the use of offsets[2] below, and fixes the count in the message: 9 frames less
        // the two before the damage and the damaged one leave 6.
        QCOMPARE(offsets.size(), 9);
        // Byte 10 lies past the four-byte length, which stays right. The damage is therefore
        // reported as a checksum mismatch, and the frames behind it can still be found.
        bytes[offsets[2] + 10] = char(bytes[offsets[2] + 10] ^ 0x01);
        QTemporaryDir other;
        const QString file = other.path() + QStringLiteral("/emails.box");
        writeAll(file, bytes);
        const QByteArray input = "{\"_id\":\"new\"}\n";

        const Run refused = run({action, file}, input);
        QCOMPARE(refused.status, 1);
        // The byte count runs from the start of the damaged frame to the end of the file, while
        // the 6 frames are just the good ones after it. Both runs must print this same text,
        // ending in "would be cut off" when refused and "are cut off" when forced.
        const QByteArray said = QByteArray("bad tail at offset ") + QByteArray::number(offsets[2]) + " (checksum mismatch): "
            + QByteArray::number(bytes.size() - offsets[2]) + " bytes holding 6 frames that check out";
        QVERIFY2(refused.err.contains(said), refused.err.constData());
        QVERIFY(refused.err.contains("Nothing was changed; --force drops them."));
        QCOMPARE(readAll(file), bytes);
        QVERIFY(!QFileInfo::exists(other.path() + QStringLiteral("/emails.lock")));

        const Run forced = run({action, file, QStringLiteral("--force")}, input);
        QCOMPARE(forced.status, 0);
        QVERIFY2(forced.err.contains(said + " are cut off"), forced.err.constData());
        QVERIFY2(refused.err.contains(said + " would be cut off"), refused.err.constData());
        // The two frames ahead of the damage stay byte for byte. This holds for compact too, since
        // the frames that could have superseded them are gone.
        QCOMPARE(readAll(file).left(offsets[2]), bytes.left(offsets[2]));
        QVERIFY(!QFileInfo::exists(other.path() + QStringLiteral("/emails.lock")));
        QCOMPARE(run({QStringLiteral("verify"), file}).status, 0);
    }

    void importChecksEveryLineBeforeWriting_data()
    {
        QTest::addColumn<QByteArray>("third");
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("id over 255 bytes") << "{\"_id\":\"" + QByteArray(256, 'x') + "\"}"
                                           << QByteArray("line 3: the id is 256 bytes long; a box key holds at most 255");
        // "\ud800" and "\ud801" would both be stored as U+FFFD: one record lost, "2 stored" said.
        QTest::newRow("id with a lone surrogate") << QByteArray(R"({"_id":"\ud801"})")
                                                  << QByteArray("line 3: \"_id\" is not valid Unicode");
        // This parses as JSON, but its top level is an array, so a check for valid syntax alone
        // would let it pass.
        QTest::newRow("not an object") << QByteArray("[1]") << QByteArray("line 3: not a JSON object");
    }

    void importChecksEveryLineBeforeWriting()
    {
        QFETCH(QByteArray, third);
        QFETCH(QByteArray, error);
        QTemporaryDir other;
        const QString file = other.path() + QStringLiteral("/emails.box");
        const Run result = run({QStringLiteral("import"), file}, "{\"_id\":\"a\"}\n{\"_id\":\"b\"}\n" + third + "\n");
        QCOMPARE(result.status, 1);
        QVERIFY2(result.err.contains(error), result.err.constData());
        QVERIFY(!QFileInfo::exists(file)); // nothing written, not even an empty box
        QVERIFY(!QFileInfo::exists(other.path() + QStringLiteral("/emails.lock")));
    }

    void failedImportOrCompactLeavesNoLockFile()
    {
        QTemporaryDir other;
        const QString file = other.path() + QStringLiteral("/emails.box");
        const QString lock = other.path() + QStringLiteral("/emails.lock");
        QVERIFY(QFile::copy(boxPath(), file));
        const QByteArray before = readAll(file);

        // A write that fails half-way (the file may not grow by more than 10 bytes).
        const Run imported = run({QStringLiteral("import"), file}, "{\"_id\":\"new\",\"subject\":\"too big to fit\"}\n", before.size() + 10);
        QCOMPARE(imported.status, 1);
        QVERIFY2(imported.err.contains("Could not write to the box file"), imported.err.constData());
        QVERIFY(!QFileInfo::exists(lock));
        QCOMPARE(readAll(file), before); // the torn write was taken back

        // A compaction that cannot make its new file.
        QVERIFY(QDir(other.path()).mkdir(QStringLiteral("emails.boxc")));
        const Run compacted = run({QStringLiteral("compact"), file});
        QCOMPARE(compacted.status, 1);
        QVERIFY2(compacted.err.contains("Could not compact box: "), compacted.err.constData());
        QVERIFY(!QFileInfo::exists(lock));
        QCOMPARE(readAll(file), before);
    }

    void compactAnAppBox()
    {
        QTemporaryDir other;
        const QString file = other.path() + QStringLiteral("/emails.box");
        QVERIFY(QFile::copy(boxPath(), file));
        const Run result = run({QStringLiteral("compact"), file});
        QCOMPARE(result.status, 0);
        // Smaller because 4 of the 9 frames are left behind; the equal dumps below show that none
        // of them held a live record.
        QVERIFY(fileSize(file) < fileSize(boxPath()));
        QCOMPARE(run({QStringLiteral("dump"), file}).out, run({QStringLiteral("dump"), boxPath()}).out);
        QVERIFY(!QFileInfo::exists(other.path() + QStringLiteral("/emails.lock")));
    }

    // Status 2 means the command line was not accepted, and 1 means that a well-formed command
    // failed. A missing file is therefore 1, while no action, an unknown action, import into a
    // name with a capital letter, and --force given to dump are 2.
    void usage()
    {
        QCOMPARE(run({}).status, 2);
        QCOMPARE(run({QStringLiteral("frobnicate"), boxPath()}).status, 2);
        QCOMPARE(run({QStringLiteral("import"), m_dir.path() + QStringLiteral("/Emails.box")}).status, 2);
        QCOMPARE(run({QStringLiteral("verify"), m_dir.path() + QStringLiteral("/missing.box")}).status, 1);
        QCOMPARE(run({QStringLiteral("dump"), boxPath(), QStringLiteral("--force")}).status, 2);
    }
};

// Supplies main with a QCoreApplication, so the test needs no display. The class with Q_OBJECT is
// defined in this source file, so its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestBoxToviractl)
#include "tst_box_toviractl.moc"
