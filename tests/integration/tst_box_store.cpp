// The open box against real files: opening, recovery, the write queue and its rollback,
// the compaction rule and compaction, closing, and the edge cases the store part lists.

#include "BoxTestSupport.h"

#include "store/FrameCodec.h"
#include "store/TypeRegistry.h"

#include <QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>

#include <csignal>
#include <sys/resource.h>

using namespace boxtest;
using tovira::store::BoxLoader;
using tovira::store::TypeRegistry;

namespace {

// Lowers this process's file-size limit for its lifetime, so that writes past it fail (EFBIG): a real
// failing write, not a simulated one.
class FileSizeLimit
{
public:
    // Ignoring SIGXFSZ comes first: by default the signal ends the process as soon as a write
    // passes the limit, and only when it is ignored does the write return EFBIG. The limit applies
    // to the whole process, so writes made on worker threads meet it too. The signal stays ignored
    // after the object is gone.
    explicit FileSizeLimit(qint64 bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limit = m_saved;
        // Only the soft limit is lowered. The hard limit keeps its value, which is what allows the
        // destructor to raise the soft one again without special rights.
        limit.rlim_cur = rlim_t(bytes);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the limit at the end of the scope, also when a failed check leaves the slot early;
    // otherwise later slots would meet write errors that are not theirs.
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_saved); }

private:
    // The limit found at construction; the destructor puts it back as it was.
    rlimit m_saved{};
};

// The body is plain ASCII, one byte per character in UTF-8, so the frame is at least this many
// bytes long. The tests that count on a write passing a size limit build on that.
EmailPtr bigEmail(const QString &id, int bytes)
{
    auto email = makeEmail(id);
    email->setTextData(QString(bytes, QLatin1Char('x')));
    return email;
}

// Keeps the order of the list, so comparing the result checks the box's order as well as its
// content. The ids are those inside the records, which need not be the keys they are stored under.
QStringList idsOf(const QList<EmailPtr> &emails)
{
    QStringList ids;
    for (const EmailPtr &email : emails)
        ids << email->id;
    return ids;
}

// Encodes one record exactly as the box appends it, without needing a box. Tests use it to prepare
// files by hand and to work out expected offsets and sizes, which relies on equal records giving
// equal bytes.
QByteArray frameBytes(const QString &key, const EmailPtr &email)
{
    QByteArray out;
    const BoxValue value = BoxValue::record(email);
    tovira::store::appendFrame(out, BoxKey(key), &value, TypeRegistry::mailRecords());
    return out;
}

} // namespace

// QTest calls init() and cleanup() around every slot and every data row, so each one starts with
// an empty directory. Boxes held in a slot's local variables are gone before cleanup() removes
// that directory.
class TestBoxStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString dir() const { return m_dir->path(); }
    QString boxPath() const { return dir() + QStringLiteral("/emails.box"); }
    QString lockPath() const { return dir() + QStringLiteral("/emails.lock"); }
    QString compactionPath() const { return dir() + QStringLiteral("/emails.boxc"); }

private Q_SLOTS:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    void cleanup() { m_dir.reset(); }

    // Opening creates the missing parent directories, an empty box file and the lock. The path is
    // given with a trailing slash, and the box must report it without one.
    void missingBoxFileIsCreatedEmpty()
    {
        auto store = mailStore(dir() + QStringLiteral("/a/b/"));
        auto box = openBox(store);
        QCOMPARE(box->size(), 0);
        QVERIFY(box->emails().isEmpty());
        QVERIFY(QFileInfo::exists(dir() + QStringLiteral("/a/b/emails.box")));
        QCOMPARE(fileSize(dir() + QStringLiteral("/a/b/emails.box")), 0);
        QVERIFY(QFileInfo::exists(dir() + QStringLiteral("/a/b/emails.lock")));
        QCOMPARE(box->paths().directory, dir() + QStringLiteral("/a/b"));
    }

    // A file of zero bytes is a valid box: it needs no header, and opening it must not write one.
    void emptyBoxFileOpensEmpty()
    {
        writeAll(boxPath(), QByteArray());
        auto box = openBox(mailStore(dir()));
        QCOMPARE(box->size(), 0);
        QCOMPARE(fileSize(boxPath()), 0);
    }

    void nameIsLowerCased()
    {
        auto store = mailStore(dir());
        auto box = openBox(store, QStringLiteral("EMails"));
        QCOMPARE(box->name(), QStringLiteral("emails"));
        // Asking again under the lower-case name gives the very same box object. Were the two
        // spellings kept apart, two boxes would append to one file, each with its own idea of
        // where it ends.
        QCOMPARE(openBox(store, QStringLiteral("emails")), box);
        QVERIFY(QFileInfo::exists(boxPath()));
    }

    void keyOrderAndReopen()
    {
        {
            auto store = mailStore(dir());
            auto box = openBox(store);
            runTask(box->put(QStringLiteral("b"), BoxValue::record(makeEmail(QStringLiteral("b")))));
            runTask(box->put(QStringLiteral("a"), BoxValue::record(makeEmail(QStringLiteral("a")))));
            runTask(box->put(QStringLiteral("C"), BoxValue::record(makeEmail(QStringLiteral("C")))));
            // Keys sort by character code, not alphabetically and not by time of storing: "C" (67)
            // comes before "a" (97) and "b" (98), though it was put last.
            QCOMPARE(idsOf(box->emails()), (QStringList{QStringLiteral("C"), QStringLiteral("a"), QStringLiteral("b")}));
            // Closed explicitly so that the lock is released and the second store, which knows
            // nothing of the first, can open the same file.
            runTask(box->close());
        }
        auto box = openBox(mailStore(dir()));
        QCOMPARE(idsOf(box->emails()), (QStringList{QStringLiteral("C"), QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(box->getEmail(QStringLiteral("a"))->subject(), QStringLiteral("Subject of a"));
        // The body is compared separately from the subject, because opening builds only what the
        // list shows; this checks that the details of a record read from the file are there when
        // asked for.
        QCOMPARE(box->getEmail(QStringLiteral("a"))->textData(), makeEmail(QStringLiteral("a"))->textData());
    }

    void recordsAreLiveInstances()
    {
        auto store = mailStore(dir());
        auto box = openBox(store);
        auto email = makeEmail(QStringLiteral("x"));
        runTask(box->put(QStringLiteral("x"), BoxValue::record(email)));
        // The pointers are compared, not the contents: the box returns the object that was stored,
        // not a copy.
        QCOMPARE(box->getEmail(QStringLiteral("x")), email);
        QVERIFY(box->holds(*email));
        // A change to the instance is seen at once; writing it back stores it.
        email->tags.append(QStringLiteral("PINNED"));
        QCOMPARE(box->emails().constFirst()->tags, (QStringList{QStringLiteral("INBOX"), QStringLiteral("PINNED")}));
        // Storing the same instance again under its own key is allowed, and needed here: the
        // changed tags are in memory only until this write puts them in the file.
        runTask(box->put(QStringLiteral("x"), BoxValue::record(email)));
        runTask(box->close());
        QCOMPARE(email->boxToken, quint64(0)); // unlinked when its box closed

        auto reopened = openBox(mailStore(dir()));
        const EmailPtr loaded = reopened->getEmail(QStringLiteral("x"));
        QCOMPARE(loaded->tags, (QStringList{QStringLiteral("INBOX"), QStringLiteral("PINNED")}));
        QVERIFY(reopened->holds(*loaded));
        // A second lookup must return the same object. If each lookup built a new one, a change
        // made through one pointer would not be seen through another.
        QCOMPARE(reopened->getEmail(QStringLiteral("x")), loaded);
    }

    // An instance belongs to one key in one box at a time. Storing it a second time elsewhere is
    // refused, because a change to it could then leave one of the two stored copies out of date.
    void linkedRecordsCannotMove()
    {
        QTemporaryDir other;
        auto box = openBox(mailStore(dir()));
        // A box of the same name in another directory, so only the identity of the box can tell
        // the two apart.
        auto elsewhere = openBox(mailStore(other.path()));
        auto email = makeEmail(QStringLiteral("x"));
        runTask(box->put(QStringLiteral("x"), BoxValue::record(email)));
        QCOMPARE(errorOf([&] { runTask(box->put(QStringLiteral("y"), BoxValue::record(email))); }),
                 QStringLiteral("The same Email instance cannot be stored with two different keys (\"x\" and \"y\")."));
        QCOMPARE(errorOf([&] { runTask(elsewhere->put(QStringLiteral("x"), BoxValue::record(email))); }),
                 QStringLiteral("The same Email instance cannot be stored in two different boxes."));
        // The refusal has to come before the index is touched: neither the new key nor an entry in
        // the other box may remain.
        QVERIFY(!box->containsKey(QStringLiteral("y")));
        QCOMPARE(elsewhere->size(), 0);
        // Deleted, the record is unlinked and may be stored again under any key.
        runTask(box->remove(QStringLiteral("x")));
        // A token of 0 marks a record that belongs to no box, which is the state a record needs
        // before it can go under a new key.
        QCOMPARE(email->boxToken, quint64(0));
        runTask(box->put(QStringLiteral("y"), BoxValue::record(email)));
        QVERIFY(box->holds(*email));
        QCOMPARE(box->getEmail(QStringLiteral("y")), email);
    }

    // Records read from the file are linked as the ones stored here are: the box knows them without
    // any pointer back from the record.
    void readRecordsCannotMove()
    {
        {
            auto box = openBox(mailStore(dir()));
            // The keys k1 and k2 differ from the record ids a and b. The error expected below
            // names "k2", so the message must come from the key the box has on record and not from
            // the id in the mail.
            runTask(box->putAll({{QStringLiteral("k1"), BoxValue::record(makeEmail(QStringLiteral("a")))},
                                 {QStringLiteral("k2"), BoxValue::record(makeEmail(QStringLiteral("b")))}}));
            runTask(box->close());
        }
        QTemporaryDir other;
        auto box = openBox(mailStore(dir()));
        auto elsewhere = openBox(mailStore(other.path()));
        const EmailPtr read = box->getEmail(QStringLiteral("k2"));
        QVERIFY(box->holds(*read));
        QVERIFY(!elsewhere->holds(*read));
        QCOMPARE(errorOf([&] { runTask(box->put(QStringLiteral("k3"), BoxValue::record(read))); }),
                 QStringLiteral("The same Email instance cannot be stored with two different keys (\"k2\" and \"k3\")."));
        QCOMPARE(errorOf([&] { runTask(elsewhere->put(QStringLiteral("k2"), BoxValue::record(read))); }),
                 QStringLiteral("The same Email instance cannot be stored in two different boxes."));
        // Written back under its own key, it stays the live instance.
        runTask(box->put(QStringLiteral("k2"), BoxValue::record(read)));
        // Writing a record back must leave the same object in the index, not replace it by a newly
        // decoded one.
        QCOMPARE(box->getEmail(QStringLiteral("k2")), read);
        QVERIFY(!box->containsKey(QStringLiteral("k3")));
        // Once its box is closed, it may be stored anywhere.
        runTask(box->close());
        // holds() still answers on a closed box, with false, whereas size() or getEmail() raise an
        // error there. This allows a record to be checked without knowing whether its box is still
        // open.
        QVERIFY(!box->holds(*read));
        runTask(elsewhere->put(QStringLiteral("k2"), BoxValue::record(read)));
        QVERIFY(elsewhere->holds(*read));
    }

    void textKeyOver255BytesIsRejected()
    {
        auto box = openBox(mailStore(dir()));
        runTask(box->put(QStringLiteral("a"), BoxValue::record(makeEmail(QStringLiteral("a")))));
        // The file's bytes are taken before the attempt, to show that the key is rejected before
        // anything is appended.
        const QByteArray before = readAll(boxPath());
        const QString id(256, QLatin1Char('k'));
        QCOMPARE(errorOf([&] { runTask(box->put(id, BoxValue::record(makeEmail(id)))); }),
                 QStringLiteral("Key is too long: a text key holds at most 255 UTF-8 bytes, this one has 256."));
        QCOMPARE(readAll(boxPath()), before);
        QVERIFY(!box->containsKey(id));
        QCOMPARE(box->size(), 1);
        // Multi-byte characters count by their UTF-8 bytes: 86 × "€" is 258 bytes.
        const QString euros(86, QChar(0x20AC));
        // Only 86 characters, so a check that counted characters would let this key through; at
        // three bytes each it is over the limit.
        QVERIFY(errorOf([&] { runTask(box->put(euros, BoxValue::record(makeEmail(euros)))); }).startsWith(QStringLiteral("Key is too long")));
        // The box goes on working; 255 bytes are fine.
        const QString longest(255, QLatin1Char('k'));
        runTask(box->put(longest, BoxValue::record(makeEmail(longest))));
        runTask(box->close());
        QVERIFY(openBox(mailStore(dir()))->containsKey(longest));
    }

    // With both files present the box wins and the compaction file is deleted unread: it may be an
    // unfinished copy, while the box has not been replaced yet. The record "stale" must not
    // appear, and no restoring is reported.
    void leftoverCompactionFileIsDeleted()
    {
        writeAll(boxPath(), frameBytes(QStringLiteral("a"), makeEmail(QStringLiteral("a"))));
        writeAll(compactionPath(), frameBytes(QStringLiteral("stale"), makeEmail(QStringLiteral("stale"))));
        MessageCapture messages;
        auto box = openBox(mailStore(dir()));
        QVERIFY(!QFileInfo::exists(compactionPath()));
        QCOMPARE(idsOf(box->emails()), QStringList{QStringLiteral("a")});
        QCOMPARE(messages.count(QStringLiteral("Restoring compacted file.")), 0);
    }

    void compactionFileWithoutBoxBecomesTheBox()
    {
        const QByteArray bytes = frameBytes(QStringLiteral("kept"), makeEmail(QStringLiteral("kept")));
        writeAll(compactionPath(), bytes);
        MessageCapture messages;
        auto box = openBox(mailStore(dir()));
        QCOMPARE(messages.count(QStringLiteral("Restoring compacted file.")), 1);
        QVERIFY(!QFileInfo::exists(compactionPath()));
        // The file is taken over byte for byte under the new name, not read and written anew.
        QCOMPARE(readAll(boxPath()), bytes);
        QCOMPARE(idsOf(box->emails()), QStringList{QStringLiteral("kept")});
    }

    // A last frame that is incomplete is cut off, the frames before it load, and the file on disk
    // is shortened to their end.
    void tornTailIsTruncated()
    {
        QByteArray bytes;
        for (const char *id : {"a", "b", "c"})
            bytes += frameBytes(QString::fromLatin1(id), makeEmail(QString::fromLatin1(id)));
        // The end of the second frame, worked out by encoding the third record again and
        // subtracting its size from the total.
        const qint64 twoFrames = bytes.size() - frameBytes(QStringLiteral("c"), makeEmail(QStringLiteral("c"))).size();
        bytes.chop(7); // the last frame cut short
        writeAll(boxPath(), bytes);

        MessageCapture messages;
        auto box = openBox(mailStore(dir()));
        QCOMPARE(messages.count(QStringLiteral("Recovering corrupted box.")), 1);
        QCOMPARE(idsOf(box->emails()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(fileSize(boxPath()), twoFrames);
        // The write position has to agree with the shortened file. If it still pointed behind the
        // torn bytes, the next frame would follow a gap that the reader cannot get past.
        QCOMPARE(box->writePosition(), twoFrames);

        // Later writes append from there.
        runTask(box->put(QStringLiteral("d"), BoxValue::record(makeEmail(QStringLiteral("d")))));
        // The first part of a location is the frame's offset in the file, the second its length.
        QCOMPARE(box->frameLocation(QStringLiteral("d"))->first, twoFrames);
        runTask(box->close());
        MessageCapture again;
        QCOMPARE(idsOf(openBox(mailStore(dir()))->emails()), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d")}));
        // The second opening finds nothing to repair, so the truncation really reached the file
        // and was not only made in memory.
        QCOMPARE(again.count(QStringLiteral("Recovering corrupted box.")), 0);
    }

    // The bodies come without length and checksum; the test adds both, correctly computed. Each
    // row therefore passes the frame check and fails only in the decoder, with the error named in
    // the second column.
    void undecodableFrameIsPassedOver_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("key type") << QByteArray::fromHex("0701") << QStringLiteral("Unsupported key type. Frame might be corrupted.");
        QTest::newRow("type byte") << QByteArray::fromHex("0101612a") << QStringLiteral("Cannot read, unknown typeId: 42. Did you forget to register an adapter?");
        QTest::newRow("payload ends early") << QByteArray::fromHex("010161211402") << QStringLiteral("Not enough bytes available.");
        QTest::newRow("field missing") << QByteArray::fromHex("0101612100") << QStringLiteral("Cannot read Email: field 0 (id) is missing.");
        // As an earlier writer left a record whose replies nested deeper than the reader reads.
        QByteArray deep = QByteArray::fromHex("010161");
        // Seventy levels, safely beyond the 64 named in the expected error. Refusing by depth
        // keeps such a record from exhausting the stack of a recursive reader.
        for (int i = 0; i < 70; ++i)
            deep += QByteArray::fromHex("0a01000000");
        deep += QByteArray::fromHex("00");
        QTest::newRow("nested too deep") << deep << QStringLiteral("Values are nested more than 64 levels deep.");

        // The opening box builds only what the list shows, yet a record whose details do not decode is
        // refused all the same, with the decoder's own error: never listed with an empty body.
        auto details = makeEmail(QStringLiteral("x"));
        // The marker words are there to be found and replaced in the encoded bytes. Each has 8
        // bytes, as many as the invalid text put in its place, so the lengths stored in front of
        // the texts stay right and only the text itself is bad.
        details->setTextData(QStringLiteral("BODYMARK"));
        details->setAttachments({tovira::email::Attachment{QStringLiteral("f"), QStringLiteral("m"), QStringLiteral("i"), 12345678}});
        auto answered = makeEmail(QStringLiteral("older"));
        answered->setTextHtml(QStringLiteral("HTMLMARK"));
        details->setReply(answered);
        QByteArray body = frameBytes(QStringLiteral("x"), details);
        // Drops the 4 length bytes in front and the 4 checksum bytes at the end: a frame of 100
        // bytes gives a body of 92.
        body = body.mid(4, body.size() - 8);
        const QByteArray notUtf8 = QByteArray::fromHex("c328c328c328c328");
        QTest::newRow("body not UTF-8") << QByteArray(body).replace("BODYMARK", notUtf8) << QStringLiteral("A text is not valid UTF-8.");
        QTest::newRow("answered message's body not UTF-8")
            << QByteArray(body).replace("HTMLMARK", notUtf8) << QStringLiteral("A text is not valid UTF-8.");
        QByteArray size(8, 0);
        // Whole numbers are stored as 8-byte floating-point values in little-endian order, so
        // encoding the attachment's size the same way finds it in the body. The replacement is a
        // value of equal length that is not a number.
        qToLittleEndian(12345678.0, size.data());
        QTest::newRow("attachment size not finite") << QByteArray(body).replace(size, QByteArray::fromHex("000000000000f87f"))
                                                    << QStringLiteral("An integer value is not a finite number.");
    }

    void undecodableFrameIsPassedOver()
    {
        // One frame the program cannot read must not make the mailbox unreadable: the records before
        // and after it load, a torn tail behind them is repaired as usual, and the frame stays in the
        // file until a compaction leaves it behind.
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QByteArray frame(4, 0);
        // The length counts the whole frame, its own 4 bytes and the 4 of the checksum included: a
        // body of 2 bytes gives 10.
        qToLittleEndian(quint32(body.size() + 8), frame.data());
        frame += body;
        char crc[4];
        // The checksum covers the length field and the body, everything that comes before it. It
        // has to be correct, or the frame would be rejected as damaged and the decoder never
        // reached.
        qToLittleEndian(tovira::store::frameChecksum(frame.constData(), frame.size()), crc);
        frame.append(crc, 4);
        const QByteArray good = frameBytes(QStringLiteral("a"), makeEmail(QStringLiteral("a"))) + frame
            + frameBytes(QStringLiteral("b"), makeEmail(QStringLiteral("b")));
        // Four bytes that make no complete frame follow the last good record, so one opening has
        // to handle both cases: skip the bad frame in the middle and cut off the tail.
        writeAll(boxPath(), good + QByteArray("torn"));

        MessageCapture messages;
        auto box = openBox(mailStore(dir()));
        QCOMPARE(idsOf(box->emails()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        // The message gives the size and offset of the skipped frame; the offset is the size of
        // the first record's frame, as the bad one comes right after it.
        const QString skipped = QStringLiteral("Skipping an undecodable frame of %1 bytes at offset %2 of %3: %4")
                                    .arg(frame.size())
                                    .arg(frameBytes(QStringLiteral("a"), makeEmail(QStringLiteral("a"))).size())
                                    .arg(boxPath(), error);
        QCOMPARE(messages.count(skipped), 1);
        QCOMPARE(messages.count(QStringLiteral("Recovering corrupted box.")), 1);
        // Only the torn tail is gone. The undecodable frame is still in the file, so nothing that
        // another version of the program could read is destroyed by opening the box.
        QCOMPARE(readAll(boxPath()), good);
        // The skipped frame counts as a deleted entry and so helps to bring on a later compaction,
        // which is what removes it.
        QCOMPARE(box->deletedEntries(), 1);

        // New mail is stored and found again on the next opening.
        runTask(box->put(QStringLiteral("c"), BoxValue::record(makeEmail(QStringLiteral("c")))));
        runTask(box->compact());
        // Compaction copies the frames the index knows. The skipped one was never entered there,
        // so it is left behind, and the next opening has nothing to report.
        QVERIFY(!readAll(boxPath()).contains(frame));
        runTask(box->close());
        MessageCapture again;
        QCOMPARE(idsOf(openBox(mailStore(dir()))->emails()), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        QVERIFY(again.lines.filter(QStringLiteral("Skipping")).isEmpty());
    }

    // The first write adds a key and each further one replaces it, so n writes leave n - 1
    // superseded frames. The rows stand on either side of the limit: 60 superseded frames are
    // tolerated, 61 are not.
    void compactionRule_data()
    {
        QTest::addColumn<int>("writes");
        QTest::addColumn<bool>("compacted");
        QTest::newRow("61 writes, 60 replacements") << 61 << false;
        QTest::newRow("62 writes, 61 replacements") << 62 << true;
    }

    void compactionRule()
    {
        QFETCH(int, writes);
        QFETCH(bool, compacted);
        auto box = openBox(mailStore(dir()));
        const auto email = makeEmail(QStringLiteral("k"));
        // The same instance is written each time, so all frames have the same length and the
        // expected offsets below are simple multiples of it.
        for (int i = 0; i < writes; ++i)
            runTask(box->put(QStringLiteral("k"), BoxValue::record(email)));
        const qint64 frame = frameBytes(QStringLiteral("k"), email).size();
        QCOMPARE(box->compactions(), compacted ? 1 : 0);
        // After 61 writes all 61 frames are still in the file; after 62 the automatic compaction
        // has reduced it to one. It has finished by the time the awaited put returns.
        QCOMPARE(fileSize(boxPath()), compacted ? frame : frame * writes);
        QCOMPARE(box->deletedEntries(), compacted ? 0 : writes - 1);
        QVERIFY(!QFileInfo::exists(compactionPath()));
        // The live frame is the one written last: at 60 times the frame length after 61 writes,
        // and at 0 once compaction has moved it to the start.
        QCOMPARE(box->frameLocation(QStringLiteral("k"))->first, compacted ? 0 : frame * (writes - 1));
    }

    // Two conditions must both hold: more than 60 deleted entries, and more than 0.15 deleted
    // entries for each one given as the second argument. The pair 60 and 0 fails the first; 150
    // and 1000 is exactly 0.15 and fails the second, while 151 and 1000 passes. A second argument
    // of zero is valid input.
    void compactionRuleRatio()
    {
        QVERIFY(!EmailBox::shouldCompact(60, 0));
        QVERIFY(EmailBox::shouldCompact(61, 0));
        QVERIFY(EmailBox::shouldCompact(61, 406));  // 0.1502
        QVERIFY(!EmailBox::shouldCompact(61, 407)); // 0.1499
        QVERIFY(!EmailBox::shouldCompact(150, 1000));
        QVERIFY(EmailBox::shouldCompact(151, 1000));
    }

    void compactionKeepsLiveFramesInOrder()
    {
        auto box = openBox(mailStore(dir()));
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 10; ++i) {
                const QString id = QStringLiteral("k%1").arg(i);
                runTask(box->put(id, BoxValue::record(makeEmail(id, QStringLiteral("round %1").arg(round)))));
            }
        }
        runTask(box->remove(QStringLiteral("k3")));
        runTask(box->remove(QStringLiteral("absent")));
        // Three rounds over ten keys leave 20 superseded frames, and removing k3 adds one.
        // Removing a key that is not there adds none.
        QCOMPARE(box->deletedEntries(), 21);
        // The newest frame now belongs to k0, the lowest key. File order and key order thus
        // differ, and a compaction that wrote in key order would fail the comparison below.
        runTask(box->put(QStringLiteral("k0"), BoxValue::record(makeEmail(QStringLiteral("k0"), QStringLiteral("last")))));

        // The live frames' bytes, in file order, are what compaction keeps.
        QByteArray expected;
        std::vector<std::pair<qint64, quint32>> live;
        box->forEach([&](const BoxKey &, const tovira::store::BoxEntry &entry) { live.emplace_back(entry.offset, entry.length); });
        // forEach() gives the index entries, and sorting the pairs puts them by offset, which is
        // their order in the file.
        std::sort(live.begin(), live.end());
        const QByteArray before = readAll(boxPath());
        for (const auto &[offset, length] : live)
            expected += before.mid(offset, length);

        runTask(box->compact());
        // The comparison is byte for byte, so frames must be copied as they are and not encoded
        // again.
        QCOMPARE(readAll(boxPath()), expected);
        QCOMPARE(box->deletedEntries(), 0);
        QCOMPARE(box->writePosition(), expected.size());
        // New offsets, consecutive from 0 in file order.
        std::vector<std::pair<qint64, quint32>> moved;
        box->forEach([&](const BoxKey &, const tovira::store::BoxEntry &entry) { moved.emplace_back(entry.offset, entry.length); });
        std::sort(moved.begin(), moved.end());
        qint64 position = 0;
        for (const auto &[offset, length] : moved) {
            // Each frame must begin where the one before ended. An offset left over from the old
            // file would point into the wrong frame once the new one is in place.
            QCOMPARE(offset, position);
            position += length;
        }
        // Writes go on after it, and everything reads back.
        runTask(box->put(QStringLiteral("new"), BoxValue::record(makeEmail(QStringLiteral("new")))));
        runTask(box->close());
        auto reopened = openBox(mailStore(dir()));
        // Nine keys remained after k3 was removed, and "new" makes ten.
        QCOMPARE(reopened->size(), 10);
        QVERIFY(!reopened->containsKey(QStringLiteral("k3")));
        QCOMPARE(reopened->getEmail(QStringLiteral("k0"))->subject(), QStringLiteral("last"));
        QCOMPARE(reopened->getEmail(QStringLiteral("k5"))->subject(), QStringLiteral("round 2"));
        QCOMPARE(reopened->deletedEntries(), 0);
    }

    // Ten bytes go missing from the last live frame. Compaction must notice this and give up: it
    // removes its own file, does not count as a compaction, and leaves the box open.
    void compactionOfAShortenedFileFails()
    {
        auto box = openBox(mailStore(dir()));
        for (int i = 0; i < 5; ++i)
            runTask(box->put(QStringLiteral("k%1").arg(i), BoxValue::record(makeEmail(QStringLiteral("k%1").arg(i)))));
        // Someone else cuts the file beneath the open box.
        QVERIFY(QFile::resize(boxPath(), fileSize(boxPath()) - 10));
        QCOMPARE(errorOf([&] { runTask(box->compact()); }), QStringLiteral("Could not compact box: Unexpected EOF."));
        QVERIFY(!QFileInfo::exists(compactionPath()));
        QCOMPARE(box->compactions(), 0);
        QVERIFY(box->isOpen());
    }

    // A box of several megabytes: the copy reads it in blocks that cut through frames, gathers frames
    // that lie apart, and checks them beside the copy. A frame changed anywhere fails it, and a changed
    // frame is reported before a cut further on.
    void compactionOfABoxLargerThanItsBlocks_data()
    {
        // The key of the record whose bytes are altered on disk, which can be combined with a
        // shortened file to check which of the two errors is reported.
        QTest::addColumn<QString>("changedKey"); // empty: nothing changed
        QTest::addColumn<bool>("shortened");
        QTest::newRow("intact") << QString() << false;
        QTest::newRow("first frame changed") << QStringLiteral("k1") << false;
        QTest::newRow("last frame changed") << QStringLiteral("k148") << false;
        QTest::newRow("shortened") << QString() << true;
        QTest::newRow("changed, then shortened") << QStringLiteral("k1") << true;
    }

    void compactionOfABoxLargerThanItsBlocks()
    {
        QFETCH(QString, changedKey);
        QFETCH(bool, shortened);
        auto box = openBox(mailStore(dir()));
        // The frames of the odd records below 120 lie apart, between superseded ones; the others lie
        // together. Sixty superseded frames stay below the compaction rule, so none runs on its own.
        const int count = 150;
        for (int i = 0; i < count; ++i)
            runTask(box->put(QStringLiteral("k%1").arg(i), BoxValue::record(bigEmail(QStringLiteral("k%1").arg(i), 40000 + 997 * i))));
        // Rewrites the 60 records with even numbers below 120. Their new frames go to the end of
        // the file, k118 last, and their old ones leave the gaps between the odd records. The
        // sizes differ from record to record, so frames do not line up with any fixed block size.
        for (int i = 0; i < 120; i += 2)
            runTask(box->put(QStringLiteral("k%1").arg(i), BoxValue::record(bigEmail(QStringLiteral("k%1").arg(i), 50000 + 991 * i))));

        std::vector<std::pair<qint64, quint32>> live;
        box->forEach([&](const BoxKey &, const tovira::store::BoxEntry &entry) { live.emplace_back(entry.offset, entry.length); });
        // The live frames in file order; the first one is k1, because the first frame of k0 has
        // been superseded.
        std::sort(live.begin(), live.end());
        if (!changedKey.isEmpty()) {
            const auto [offset, length] = *box->frameLocation(changedKey);
            QFile file(boxPath());
            // Hits the middle of the frame, leaving its length field as it was, so the checksum is
            // what has to reveal the change.
            QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(offset + length / 2));
            QVERIFY(file.write("ZZZZ") == 4);
        }
        if (shortened)
            QVERIFY(QFile::resize(boxPath(), fileSize(boxPath()) - 10));
        QCOMPARE(box->compactions(), 0);
        // Read after the damage was done, because a failed compaction must leave the file exactly
        // as it found it, damage included.
        const QByteArray before = readAll(boxPath());
        QByteArray expected;
        for (const auto &[offset, length] : live)
            expected += before.mid(offset, length);
        // Makes sure that the box really is larger than several blocks; with smaller records the
        // slot would pass without testing what it is for.
        QVERIFY(expected.size() > 6 * 1024 * 1024);

        const QString error = errorOf([&] { runTask(box->compact()); });
        if (changedKey.isEmpty() && !shortened) {
            QCOMPARE(error, QStringLiteral("<no error>"));
            QCOMPARE(box->compactions(), 1);
            QCOMPARE(readAll(boxPath()), expected);
            QCOMPARE(box->writePosition(), expected.size());
            // The expected body follows from how each record was last written: k118 in the second
            // loop, by 50000 + 991 * i, and k149 only in the first, by 40000 + 997 * i.
            QCOMPARE(box->getEmail(QStringLiteral("k118"))->textData(), bigEmail(QStringLiteral("k118"), 50000 + 991 * 118)->textData());
            QCOMPARE(box->getEmail(QStringLiteral("k149"))->textData(), bigEmail(QStringLiteral("k149"), 40000 + 997 * 149)->textData());
            return;
        }
        if (changedKey.isEmpty()) {
            QCOMPARE(error, QStringLiteral("Could not compact box: Unexpected EOF."));
        } else {
            // The location is asked for after the failure. The index must still hold the old
            // offsets, since the old file is still the box.
            const auto [offset, length] = *box->frameLocation(changedKey);
            QCOMPARE(error, QStringLiteral("Could not compact box: the frame of %1 bytes at offset %2 has a wrong length "
                                           "or checksum; the file was changed behind the open box.")
                                .arg(length)
                                .arg(offset));
        }
        QCOMPARE(readAll(boxPath()), before);
        QVERIFY(!QFileInfo::exists(compactionPath()));
        QCOMPARE(box->compactions(), 0);
        QVERIFY(box->isOpen());
    }

    void compactionHasExclusiveUseOfTheFile()
    {
        auto box = openBox(mailStore(dir()));
        // Two hundred writes over 20 keys make 180 replacements, far more than the 61 deleted
        // entries that bring on a compaction, so at least one has run before the manual one
        // starts.
        for (int i = 0; i < 200; ++i)
            runTask(box->put(QStringLiteral("k%1").arg(i % 20), BoxValue::record(bigEmail(QStringLiteral("k%1").arg(i % 20), 5000))));
        QVERIFY(box->compactions() > 0);
        const int before = box->compactions();
        auto compaction = box->compact();
        auto second = box->compact(); // does nothing while one runs
        // The second request returns a finished task instead of queueing another pass over the
        // file.
        QVERIFY(second.isReady());
        // A write started meanwhile changes the index at once and waits for its turn.
        auto write = box->put(QStringLiteral("late"), BoxValue::record(makeEmail(QStringLiteral("late"))));
        // The index and the file part ways for a moment: readers see the new record at once, while
        // its bytes wait until the compaction has let go of the file.
        QVERIFY(box->containsKey(QStringLiteral("late")));
        QVERIFY(!write.isReady());
        QCOMPARE(box->pendingWrites(), 1);
        runTask(std::move(compaction));
        runTask(std::move(write));
        QCOMPARE(box->compactions(), before + 1);
        QCOMPARE(box->pendingWrites(), 0);
        // The late frame ends exactly at the end of the file, so it was appended to the compacted
        // file and not at the position that was valid before.
        QCOMPARE(box->frameLocation(QStringLiteral("late"))->first, fileSize(boxPath()) - box->frameLocation(QStringLiteral("late"))->second);
        runTask(box->close());
        auto reopened = openBox(mailStore(dir()));
        QCOMPARE(reopened->size(), 21);
        // Nothing superseded is left: the compaction dropped the old frames, and "late" is a new
        // key that replaced none. The 21 records are the 20 keys and this one.
        QCOMPARE(reopened->deletedEntries(), 0);
    }

    void closing()
    {
        auto store = mailStore(dir());
        auto box = openBox(store);
        runTask(box->put(QStringLiteral("a"), BoxValue::record(makeEmail(QStringLiteral("a")))));
        QVERIFY(QFileInfo::exists(lockPath()));
        runTask(box->close());
        // The lock file exists only while the box is open, and closing deletes it instead of
        // merely releasing it.
        QVERIFY(!QFileInfo::exists(lockPath()));
        QVERIFY(!box->isOpen());
        // The store forgets a closed box. If it still returned it, every later opening would hand
        // out an object that can only raise errors.
        QVERIFY(!store->openedBox(QStringLiteral("emails")));
        const QString closed = QStringLiteral("Box has already been closed.");
        QCOMPARE(errorOf([&] { box->size(); }), closed);
        QCOMPARE(errorOf([&] { box->getEmail(QStringLiteral("a")); }), closed);
        QCOMPARE(errorOf([&] { runTask(box->put(QStringLiteral("b"), BoxValue::record(makeEmail(QStringLiteral("b"))))); }), closed);
        QCOMPARE(errorOf([&] { runTask(box->remove(QStringLiteral("a"))); }), closed);
        QCOMPARE(errorOf([&] { runTask(box->compact()); }), closed);
        runTask(box->close()); // again: harmless
        // The store's open operation opens it anew.
        auto again = openBox(store);
        // The old object stays closed for whoever still holds it; a new one reads the file again.
        QVERIFY(again != box);
        QVERIFY(again->containsKey(QStringLiteral("a")));
    }

    // Closing takes its place behind the work already started. Were the file closed first, a write
    // that the index already shows would be lost without an error.
    void closeWaitsForPendingWrites()
    {
        auto box = openBox(mailStore(dir()));
        for (int i = 0; i < 10; ++i)
            runTask(box->put(QStringLiteral("k%1").arg(i), BoxValue::record(bigEmail(QStringLiteral("k%1").arg(i), 20000))));
        auto compaction = box->compact(); // holds the file on a worker
        auto write = box->put(QStringLiteral("pending"), BoxValue::record(makeEmail(QStringLiteral("pending"))));
        auto close = box->close();
        QVERIFY(!close.isReady());
        // The lock has to last as long as writes are still to come, or another program could open
        // the box in the middle of them.
        QVERIFY(QFileInfo::exists(lockPath()));
        runTask(std::move(close));
        // Both earlier tasks are complete once the close is, though neither was awaited on its
        // own.
        QVERIFY(write.isReady());
        QVERIFY(compaction.isReady());
        QVERIFY(!QFileInfo::exists(lockPath()));
        QVERIFY(openBox(mailStore(dir()))->containsKey(QStringLiteral("pending")));
    }

    // Two requests for one box, spelled differently, are made before the first is awaited. They
    // must end in one shared object, as two boxes on one file would each keep their own index.
    void concurrentFirstUsesShareOneOpening()
    {
        // Fifty records of some size give the opening real work, so the second request is likely
        // to arrive while the first is still under way.
        for (int i = 0; i < 50; ++i)
            writeAll(boxPath(), readAll(boxPath()) + frameBytes(QStringLiteral("k%1").arg(i), bigEmail(QStringLiteral("k%1").arg(i), 4000)));
        auto store = mailStore(dir());
        auto first = store->openBox(QStringLiteral("emails"));
        auto second = store->openBox(QStringLiteral("EMAILS"));
        // (When the worker has already finished, the opening completes at once and the second use
        // finds the box open; otherwise both wait for the one opening.)
        if (!first.isReady()) {
            QVERIFY(store->isOpening(QStringLiteral("emails")));
            QVERIFY(!second.isReady());
        }
        auto a = runTask(std::move(first));
        auto b = runTask(std::move(second));
        QCOMPARE(a, b);
        QCOMPARE(a->size(), 50);
    }

    void failedOpeningGoesToEveryWaiterAndIsRetried()
    {
        // Something that is not a file where the box file should be.
        QVERIFY(QDir().mkdir(boxPath()));
        auto store = mailStore(dir());
        auto first = store->openBox(QStringLiteral("emails"));
        auto second = store->openBox(QStringLiteral("emails"));
        const QString error = boxPath() + QStringLiteral(" is not a box file: it is not a regular file.");
        // The tasks are moved because runTask() takes them over; each one is awaited once, and
        // each must deliver the same error.
        QCOMPARE(errorOf([&] { runTask(std::move(first)); }), error);
        QCOMPARE(errorOf([&] { runTask(std::move(second)); }), error);
        QVERIFY(QDir().rmdir(boxPath()));
        // The failed opening is not remembered: the same store, asked again after the obstacle is
        // gone, starts afresh and creates the box.
        QCOMPARE(openBox(store)->size(), 0);
    }

    // A deletion frame is written only for a key that exists. Otherwise repeated deletions of
    // unknown keys would let the file grow without any record to show for it.
    void deletingAnAbsentKeyWritesNothing()
    {
        auto box = openBox(mailStore(dir()));
        runTask(box->put(QStringLiteral("a"), BoxValue::record(makeEmail(QStringLiteral("a")))));
        const qint64 size = fileSize(boxPath());
        runTask(box->remove(QStringLiteral("nothing")));
        runTask(box->removeAll({QStringLiteral("x"), QStringLiteral("y")}));
        QCOMPARE(fileSize(boxPath()), size);
        QCOMPARE(box->deletedEntries(), 0);
        runTask(box->remove(QStringLiteral("a")));
        QCOMPARE(box->deletedEntries(), 1);
        // The file grows by 11 bytes: 8 for the length and checksum fields and 3 for the key. The
        // old frame of "a" stays until a compaction.
        QCOMPARE(fileSize(boxPath()), size + 13 - 2); // a deletion frame of the one-byte key "a"
    }

    // Five writes of one key leave 4 superseded frames, and storing and then removing "b" adds
    // one: 5 in all. The count is not saved anywhere by itself, so an opening has to reach the
    // same number from the frames alone.
    void deletedEntriesCountedAtLoad()
    {
        auto box = openBox(mailStore(dir()));
        for (int i = 0; i < 5; ++i)
            runTask(box->put(QStringLiteral("a"), BoxValue::record(makeEmail(QStringLiteral("a")))));
        runTask(box->put(QStringLiteral("b"), BoxValue::record(makeEmail(QStringLiteral("b")))));
        runTask(box->remove(QStringLiteral("b")));
        QCOMPARE(box->deletedEntries(), 5);
        runTask(box->close());
        QCOMPARE(openBox(mailStore(dir()))->deletedEntries(), 5);
    }

    // The frames of one putAll() lie one after another from offset 0 in the order given, and their
    // lengths add up to the size of the file, leaving no room for anything between them.
    void oneAppendPerOperation()
    {
        auto box = openBox(mailStore(dir()));
        std::vector<std::pair<BoxKey, BoxValue>> entries;
        for (int i = 0; i < 3; ++i)
            entries.emplace_back(QStringLiteral("k%1").arg(i), BoxValue::record(makeEmail(QStringLiteral("k%1").arg(i))));
        runTask(box->putAll(std::move(entries)));
        qint64 position = 0;
        for (int i = 0; i < 3; ++i) {
            const auto location = box->frameLocation(QStringLiteral("k%1").arg(i));
            QCOMPARE(location->first, position);
            position += location->second;
        }
        QCOMPARE(fileSize(boxPath()), position);
    }

    void failedWriteRestoresTheIndex()
    {
        auto box = openBox(mailStore(dir()));
        const auto original = makeEmail(QStringLiteral("a"), QStringLiteral("original"));
        runTask(box->put(QStringLiteral("a"), BoxValue::record(original)));
        const QByteArray before = readAll(boxPath());
        QString error;
        const auto replacement = bigEmail(QStringLiteral("a"), 200000);
        const auto fresh = bigEmail(QStringLiteral("b"), 200000);
        {
            // Room for 70000 bytes against a record of over 200000: the file system takes a part
            // of the frame before it refuses the rest. The block ends the limit before the box is
            // used again.
            FileSizeLimit limit(before.size() + 70000); // the write gets part-way, then fails
            error = errorOf([&] { runTask(box->put(QStringLiteral("a"), BoxValue::record(replacement))); });
            QVERIFY(error.startsWith(QStringLiteral("Could not write to the box file")));
            // A call that raises nothing is reported as "<no error>", so a text that does not
            // begin with "<no" means that the write failed. This one shows that a failure repeats
            // cleanly for a key that is new.
            QVERIFY(!errorOf([&] { runTask(box->put(QStringLiteral("b"), BoxValue::record(fresh))); }).startsWith(QStringLiteral("<no")));
        }
        // The index is as before, the new instances unlinked, the part-written bytes taken back.
        QCOMPARE(box->getEmail(QStringLiteral("a")), original);
        QVERIFY(!box->containsKey(QStringLiteral("b")));
        // The rejected instances must be free again. With a token left on them, a later attempt to
        // store them elsewhere would be refused.
        QCOMPARE(replacement->boxToken, quint64(0));
        QCOMPARE(fresh->boxToken, quint64(0));
        QVERIFY(box->holds(*original));
        // The replacement had counted the old frame as superseded; that count has to be taken back
        // with the entry.
        QCOMPARE(box->deletedEntries(), 0);
        QCOMPARE(readAll(boxPath()), before);
        // The box goes on.
        runTask(box->put(QStringLiteral("c"), BoxValue::record(makeEmail(QStringLiteral("c")))));
        runTask(box->close());
        MessageCapture messages;
        auto reopened = openBox(mailStore(dir()));
        QCOMPARE(idsOf(reopened->emails()), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
        QCOMPARE(reopened->getEmail(QStringLiteral("a"))->subject(), QStringLiteral("original"));
        // No recovery on reopening means that no partial frame stayed between "a" and "c". Had one
        // remained, the opening would have cut the file there and lost "c".
        QCOMPARE(messages.count(QStringLiteral("Recovering corrupted box.")), 0);
    }

    void laterPendingWriteKeepsItsEntry()
    {
        auto box = openBox(mailStore(dir()));
        for (int i = 0; i < 10; ++i)
            runTask(box->put(QStringLiteral("k%1").arg(i), BoxValue::record(bigEmail(QStringLiteral("k%1").arg(i), 20000))));
        const EmailPtr k1 = box->getEmail(QStringLiteral("k1"));
        // The ten records take about 200000 bytes. With 100000 more allowed, the compaction's copy
        // fits below the limit and the small later write does too, but the batch with its
        // 300000-byte record does not.
        FileSizeLimit limit(fileSize(boxPath()) + 100000);
        // The compaction holds the file, so the writes below are all pending at once.
        auto compaction = box->compact();
        // Both records go out in one append, so k1 fails along with k0 although it would have
        // fitted by itself.
        auto failing = box->putAll({{QStringLiteral("k0"), BoxValue::record(bigEmail(QStringLiteral("k0"), 300000))},
                                    {QStringLiteral("k1"), BoxValue::record(bigEmail(QStringLiteral("k1"), 10))}});
        auto later = box->put(QStringLiteral("k0"), BoxValue::record(makeEmail(QStringLiteral("k0"), QStringLiteral("later"))));
        // The batch counts as one pending write, and the later put as the second.
        QCOMPARE(box->pendingWrites(), 2);
        runTask(std::move(compaction));
        // The failure belongs to the batch alone. The write queued behind it must still be carried
        // out, which the next line awaits.
        QVERIFY(errorOf([&] { runTask(std::move(failing)); }).startsWith(QStringLiteral("Could not write to the box file")));
        runTask(std::move(later));
        // k0 keeps the later write's entry; k1, touched by the failed write only, is restored.
        QCOMPARE(box->getEmail(QStringLiteral("k0"))->subject(), QStringLiteral("later"));
        QCOMPARE(box->getEmail(QStringLiteral("k1")), k1);
        runTask(box->close());
        auto reopened = openBox(mailStore(dir()));
        QCOMPARE(reopened->getEmail(QStringLiteral("k0"))->subject(), QStringLiteral("later"));
        // The old body of 20000 characters is back, not the 10 of the failed replacement, so the
        // file agrees with the restored index.
        QCOMPARE(reopened->getEmail(QStringLiteral("k1"))->textData().size(), 20000);
        QCOMPARE(reopened->size(), 10);
    }

    void rollbackAfterACompactionPointsIntoTheNewFile()
    {
        // A write pending behind a compaction fails: the entry it restores must be one that the
        // compaction kept, or the record would be gone at the next open.
        auto box = openBox(mailStore(dir()));
        for (int i = 0; i < 10; ++i)
            runTask(box->put(QStringLiteral("k%1").arg(i), BoxValue::record(bigEmail(QStringLiteral("k%1").arg(i), 20000))));
        // Five replacements of k9 leave 5 superseded frames, so the compaction shrinks the file
        // from fifteen frames to ten and its positions are no longer those of the old one.
        for (int i = 0; i < 5; ++i)
            runTask(box->put(QStringLiteral("k9"), BoxValue::record(bigEmail(QStringLiteral("k9"), 20000))));
        const EmailPtr k5 = box->getEmail(QStringLiteral("k5"));
        FileSizeLimit limit(fileSize(boxPath()) + 100000);
        auto compaction = box->compact();
        // The index shows the new k5 at once, while the compaction is still running. The old frame
        // must survive all the same, since it is what the rollback returns to.
        auto failing = box->put(QStringLiteral("k5"), BoxValue::record(bigEmail(QStringLiteral("k5"), 400000)));
        // Queued behind the write that fails, to show that a failure does not stop or undo the
        // operations after it.
        auto deleting = box->remove(QStringLiteral("k6"));
        runTask(std::move(compaction));
        QVERIFY(errorOf([&] { runTask(std::move(failing)); }).startsWith(QStringLiteral("Could not write to the box file")));
        runTask(std::move(deleting));
        QCOMPARE(box->getEmail(QStringLiteral("k5")), k5);
        const auto location = box->frameLocation(QStringLiteral("k5"));
        QVERIFY(location);
        // The restored entry must lie wholly inside the compacted file; one that kept a stale
        // position could point past its end.
        QVERIFY(location->first + location->second <= fileSize(boxPath()));
        runTask(box->close());
        auto reopened = openBox(mailStore(dir()));
        // Reopening is the real test: it reads only the file, so k5 is found only if its frame was
        // kept there. Of ten records, nine remain without k6.
        QVERIFY(reopened->containsKey(QStringLiteral("k5")));
        QVERIFY(!reopened->containsKey(QStringLiteral("k6")));
        QCOMPARE(reopened->size(), 9);
    }
};

// A QCoreApplication is enough for these slots; they need no graphical platform.
QTEST_GUILESS_MAIN(TestBoxStore)
#include "tst_box_store.moc"
