// The box file loader reads the file a chunk at a time (the box opens on a worker thread while the UI
// thread goes on with its events); whatever the chunk size, it must give exactly what the plain scan
// of the same bytes gives: the same index (keys, values, offsets), counts, recovery point and tail
// problem, and the same undecodable frames passed over. Keys come in any order, as the backend sends
// mail: the index must hold what replaying the frames one by one into a plain map gives.

#include "BoxTestSupport.h"

#include "store/FrameCodec.h"
#include "store/TypeRegistry.h"
#include "utils/TimeFormatter.h"

#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

using namespace boxtest;
using tovira::store::BoxLoader;
using tovira::store::LoadOptions;
using tovira::store::LoadResult;
using tovira::store::TypeRegistry;

namespace {

// A null email makes a deletion frame. Each call returns one whole frame, so callers can join the
// results and take the size of what they have so far as the next frame's offset.
QByteArray frame(const QString &key, const EmailPtr &email)
{
    QByteArray out;
    const BoxValue value = email ? BoxValue::record(email) : BoxValue();
    // The null pointer marks a deletion, not the empty BoxValue above, which is there only so that
    // value has something to hold.
    tovira::store::appendFrame(out, BoxKey(key), email ? &value : nullptr, TypeRegistry::mailRecords());
    return out;
}

// Frames of many sizes, replacements and deletions, and a few frames far larger than the chunks.
QByteArray boxBytes()
{
    QByteArray bytes;
    // With 97 keys over 300 frames, each key comes back: k0 is written at i = 0, 97, 194 and 291,
    // so later frames replace or delete earlier ones.
    for (int i = 0; i < 300; ++i) {
        const QString key = QStringLiteral("k%1").arg(i % 97);
        // A deletion may come before its key was ever stored: i = 10 deletes k10, which is first
        // written at i = 107.
        if (i % 11 == 10) {
            bytes += frame(key, nullptr);
            continue;
        }
        auto email = makeEmail(key, QStringLiteral("version %1").arg(i));
        // Body lengths run from 0 to 699 characters, for example 117 at i = 41 (1517 % 700), with
        // 30000 at every fiftieth frame.
        email->setTextData(QString(i % 50 == 0 ? 30000 : (i * 37) % 700, QChar(u'a' + i % 26)));
        bytes += frame(key, email);
    }
    return bytes;
}

QString describe(const LoadResult &result)
{
    QStringList lines;
    lines << QStringLiteral("frames %1 deleted %2 valid %3 size %4 tail %5")
                 .arg(result.frames)
                 .arg(result.deletedEntries)
                 .arg(result.validLength)
                 .arg(result.size)
                 .arg(int(result.tail));
    for (const tovira::store::SkippedFrame &skipped : result.skipped)
        lines << QStringLiteral("skipped @%1+%2: %3").arg(skipped.offset).arg(skipped.length).arg(skipped.message);
    for (const auto &[key, entry] : result.index) {
        const EmailPtr *email = entry->value.recordAs<EmailPtr>();
        lines << QStringLiteral("%1 @%2+%3 %4 %5")
                     .arg(key.toString())
                     .arg(entry->offset)
                     .arg(entry->length)
                     .arg(email ? (*email)->subject() : QStringLiteral("?"))
                     .arg(email ? (*email)->textData().size() : -1);
    }
    return lines.join(QLatin1Char('\n'));
}

// The parallel loader over the file at `path`, with one hook per batch that sees every value.
LoadResult loadInParallel(const QString &path, const TypeRegistry &registry, qsizetype chunk, int threads)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open the box file");
    LoadOptions options{chunk};
    options.decodeThreads = threads;
    options.framesPerRange = 8; // many ranges, even for the small fixtures
    return BoxLoader::loadFileInParallel(file.handle(), registry, {}, options);
}

QString outcome(const std::function<LoadResult()> &load)
{
    return describe(load());
}

} // namespace

class TestBoxLoader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameAsTheSequentialScan_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray full = boxBytes();
        QTest::newRow("whole") << full;
        QTest::newRow("torn in a large frame") << full.left(full.size() / 2 + 7);
        QTest::newRow("torn in a length") << full.left(full.size() - frame(QStringLiteral("x"), nullptr).size() + 2);
        QByteArray badCrc = full;
        // Flipping one bit changes the byte whatever it was and keeps the length, so the frames
        // after it stay at their offsets. badCrc detaches from full on this write, so the later
        // rows still start from good bytes.
        badCrc[full.size() / 3] = char(badCrc[full.size() / 3] ^ 0x40);
        QTest::newRow("bad checksum") << badCrc;
        // A frame with a good checksum and an unknown value type, inserted at a frame boundary in the
        // middle, with good frames after it.
        QByteArray undecodable = QByteArray::fromHex("0c000000 0101 61 2a");
        char crc[4];
        // The checksum covers the eight bytes so far and must be taken before it is appended
        // itself. The leading length, 12 in little-endian order, counts these eight bytes and the
        // four of the checksum.
        qToLittleEndian(tovira::store::frameChecksum(undecodable.constData(), undecodable.size()), crc);
        undecodable.append(crc, 4);
        qint64 boundary = 0;
        // An indexed offset is the start of a frame, so the largest one is a place to insert
        // without splitting anything, and at least one good frame still follows.
        for (const auto &[key, entry] : BoxLoader::loadBytes(full, TypeRegistry::mailRecords()).index)
            boundary = std::max(boundary, entry->offset);
        QTest::newRow("undecodable frame") << full.left(boundary) + undecodable + full.mid(boundary);
        QTest::newRow("empty") << QByteArray();
    }

    void sameAsTheSequentialScan()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/emails.box");
        writeAll(path, bytes);
        const TypeRegistry registry = TypeRegistry::mailRecords();
        const QString expected = outcome([&] { return BoxLoader::loadBytes(bytes, registry); });
        for (qsizetype chunk : {64, 100, 777, 4096, 30000, 65536, 4 << 20}) {
            const QString found = outcome([&] { return BoxLoader::loadFile(path, registry, {}, LoadOptions{chunk}); });
            if (found != expected)
                QFAIL(qPrintable(QStringLiteral("chunk %1:\n%2\n-- expected --\n%3").arg(chunk).arg(found.left(2000), expected.left(2000))));
            // Decoded by several workers, each batch's frames sorted on its own, merged at the end.
            for (int threads : {1, 3, 8}) {
                const QString parallel = outcome([&] { return loadInParallel(path, registry, chunk, threads); });
                if (parallel != expected)
                    QFAIL(qPrintable(QStringLiteral("chunk %1, %2 workers:\n%3\n-- expected --\n%4")
                                         .arg(chunk)
                                         .arg(threads)
                                         .arg(parallel.left(2000), expected.left(2000))));
            }
        }
    }

    void keysInAnyOrderIndexAsReplayed_data()
    {
        QTest::addColumn<QStringList>("keys"); // "-key" is a deletion frame
        QTest::newRow("ascending") << QStringList{"a", "b", "c", "d"};
        QTest::newRow("descending") << QStringList{"d", "c", "b", "a"};
        QTest::newRow("new key before the last, then replaced") << QStringList{"m", "z", "c", "c", "z"};
        QTest::newRow("replacing a middle key") << QStringList{"b", "x", "k", "b", "k", "x"};
        QTest::newRow("deleting middle and first keys") << QStringList{"m", "z", "c", "-m", "-c", "m"};
        QTest::newRow("deleting an absent key") << QStringList{"m", "-a", "-n", "-zz", "a"};
        QTest::newRow("a key that sorts between two after a deletion") << QStringList{"a", "c", "-c", "b", "c", "-a", "a"};
    }

    void keysInAnyOrderIndexAsReplayed()
    {
        QFETCH(QStringList, keys);
        QByteArray bytes;
        std::map<QString, std::pair<qint64, QString>> replayed; // key -> offset, subject
        qint64 superseded = 0;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const bool deletion = keys[i].startsWith(QLatin1Char('-'));
            const QString key = deletion ? keys[i].mid(1) : keys[i];
            const qint64 offset = bytes.size();
            const QString subject = QStringLiteral("frame %1").arg(i);
            bytes += frame(key, deletion ? nullptr : makeEmail(key, subject));
            const bool stored = replayed.count(key) > 0;
            superseded += stored ? 1 : 0;
            if (deletion)
                replayed.erase(key);
            else
                replayed[key] = {offset, subject};
        }
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/emails.box");
        writeAll(path, bytes);
        const TypeRegistry registry = TypeRegistry::mailRecords();
        for (const LoadResult &result : {BoxLoader::loadBytes(bytes, registry), BoxLoader::loadFile(path, registry),
                                         loadInParallel(path, registry, 64, 4)}) {
            QStringList found, expected;
            for (const auto &[key, entry] : result.index)
                found << QStringLiteral("%1 @%2 %3").arg(key.toString()).arg(entry->offset).arg((*entry->value.recordAs<EmailPtr>())->subject());
            for (const auto &[key, where] : replayed)
                expected << QStringLiteral("%1 @%2 %3").arg(key).arg(where.first).arg(where.second);
            QCOMPARE(found, expected);
            QCOMPARE(result.deletedEntries, superseded);
            QCOMPARE(result.frames, keys.size());
        }
    }

    // The parallel loader's hooks: each batch's hook sees each of its values with where its frame
    // lies, and the hooks of the key ranges, joined in the order they were made, see the live entries
    // in the index's order.
    void parallelHooksSeeFramesAndLiveEntries()
    {
        const QByteArray bytes = boxBytes();
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/emails.box");
        writeAll(path, bytes);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const TypeRegistry registry = TypeRegistry::mailRecords();

        using Seen = std::vector<std::tuple<QString, qint64, quint32>>;
        std::vector<std::shared_ptr<Seen>> batches;
        const auto frameHook = [&batches]() -> BoxLoader::FrameHook {
            auto seen = batches.emplace_back(std::make_shared<Seen>());
            return [seen](const BoxKey &key, BoxValue &, qint64 offset, quint32 length) {
                seen->emplace_back(key.toString(), offset, length);
            };
        };
        std::vector<std::shared_ptr<QStringList>> ranges;
        const auto indexHook = [&ranges]() -> BoxLoader::IndexHook {
            auto keys = ranges.emplace_back(std::make_shared<QStringList>());
            return [keys](const BoxKey &key, const tovira::store::BoxEntry &) { keys->append(key.toString()); };
        };
        LoadOptions options{777};
        options.decodeThreads = 4;
        options.framesPerRange = 8;
        const LoadResult result = BoxLoader::loadFileInParallel(file.handle(), registry, frameHook, options, indexHook);

        Seen all;
        for (const auto &seen : batches)
            all.insert(all.end(), seen->begin(), seen->end());
        QVERIFY(batches.size() > 1);
        QVERIFY(ranges.size() > 1);
        QStringList joined, expected;
        for (const auto &keys : ranges)
            joined += *keys;
        for (const auto &[key, entry] : result.index) {
            expected << key.toString();
            const auto found = std::find(all.begin(), all.end(), std::tuple(key.toString(), entry->offset, entry->length));
            QVERIFY2(found != all.end(), qPrintable(key.toString()));
        }
        QCOMPARE(joined, expected);
        // Every value frame once: the frames less the deletions (every eleventh frame of the fixture).
        QCOMPARE(qint64(all.size()), result.frames - 300 / 11);
    }

    void openedRecordsHaveTheirDatesRead()
    {
        // The box reads the received dates of its records while it decodes them, off the UI thread;
        // what it read must be what reading the date text gives.
        QTemporaryDir dir;
        QByteArray bytes;
        const QStringList dates = {QStringLiteral("2026-03-01T10:00:00.000Z"), QStringLiteral("2026-03-01T23:30:00-05:00"),
                                   QStringLiteral("2026-03-02 08:15:00"), QStringLiteral("not a date"), QString()};
        for (qsizetype i = 0; i < dates.size(); ++i) {
            auto email = makeEmail(QStringLiteral("k%1").arg(i));
            email->setReceivedDate(dates[i]);
            bytes += frame(email->id, email);
        }
        writeAll(dir.path() + QStringLiteral("/emails.box"), bytes);
        auto box = openBox(mailStore(dir.path()));
        const QList<EmailPtr> emails = box->emails();
        QCOMPARE(emails.size(), dates.size());
        for (const EmailPtr &email : emails) {
            QVERIFY2(email->receivedDateParsed(), qPrintable(email->id));
            QCOMPARE(email->received().dateTime(), tovira::utils::parseReceivedDate(email->receivedDate()));
        }
    }

    void recordsAreLinked()
    {
        QTemporaryDir dir;
        writeAll(dir.path() + QStringLiteral("/emails.box"), boxBytes());
        auto box = openBox(mailStore(dir.path()));
        box->forEach([&](const BoxKey &key, const tovira::store::BoxEntry &entry) {
            const EmailPtr email = *entry.value.recordAs<EmailPtr>();
            QVERIFY(box->holds(*email));
            QCOMPARE(box->getEmail(key), email);
        });
    }

    void openingGivesWayToTheEventLoop()
    {
        // A box of about 12 MB is read in several chunks; between them, other work runs.
        QTemporaryDir dir;
        QByteArray bytes;
        for (int i = 0; i < 400; ++i) {
            // Padding to three digits makes the keys ascend in file order, k000 to k399.
            auto email = makeEmail(QStringLiteral("k%1").arg(i, 3, 10, QLatin1Char('0')));
            email->setTextData(QString(30000, QLatin1Char('t')));
            bytes += frame(email->id, email);
        }
        writeAll(dir.path() + QStringLiteral("/emails.box"), bytes);
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        // A zero interval fires whenever the event loop gets a turn, so ticks counts those turns.
        ticker.start(0);
        auto store = mailStore(dir.path());
        auto opening = store->openBox(QStringLiteral("emails"));
        QVERIFY(!opening.isReady());
        int ticksDuringOpen = -1;
        // The coroutine takes references to locals that outlive runTask. It notes ticks as soon as
        // the box is open, before later turns of the loop could add to the count.
        auto box = runTask([](QCoro::Task<std::shared_ptr<EmailBox>> &task, int &ticks, int &seen) -> QCoro::Task<std::shared_ptr<EmailBox>> {
            auto opened = co_await task;
            seen = ticks;
            co_return opened;
        }(opening, ticks, ticksDuringOpen));
        QCOMPARE(box->size(), 400);
        QVERIFY2(ticksDuringOpen > 0, "no event ran while the box opened");
    }
};

QTEST_GUILESS_MAIN(TestBoxLoader)
#include "tst_box_loader.moc"
