// The box file loader reads the file a chunk at a time (the box opens on the UI thread and gives way
// to the event loop between chunks); whatever the chunk size, it must give exactly what the plain
// scan of the same bytes gives: the same index (keys, values, offsets), counts, recovery point and
// tail problem, and the same undecodable frames passed over.

#include "BoxTestSupport.h"

#include "domain/system/box/FrameCodec.h"
#include "domain/system/box/TypeRegistry.h"

#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

using namespace boxtest;
using tovira::store::BoxLoader;
using tovira::store::LoadOptions;
using tovira::store::LoadResult;
using tovira::store::TypeRegistry;

namespace {

QByteArray frame(const QString &key, const EmailPtr &email)
{
    QByteArray out;
    const BoxValue value = email ? BoxValue::record(email) : BoxValue();
    tovira::store::appendFrame(out, BoxKey(key), email ? &value : nullptr, TypeRegistry::mailRecords());
    return out;
}

// Frames of many sizes, replacements and deletions, and a few frames far larger than the chunks.
QByteArray boxBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 300; ++i) {
        const QString key = QStringLiteral("k%1").arg(i % 97);
        if (i % 11 == 10) {
            bytes += frame(key, nullptr);
            continue;
        }
        auto email = makeEmail(key, QStringLiteral("version %1").arg(i));
        email->textData = QString(i % 50 == 0 ? 30000 : (i * 37) % 700, QChar(u'a' + i % 26));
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
                     .arg(email ? (*email)->subject : QStringLiteral("?"))
                     .arg(email ? (*email)->textData.size() : -1);
    }
    return lines.join(QLatin1Char('\n'));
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
        badCrc[full.size() / 3] = char(badCrc[full.size() / 3] ^ 0x40);
        QTest::newRow("bad checksum") << badCrc;
        // A frame with a good checksum and an unknown value type, inserted at a frame boundary in the
        // middle, with good frames after it.
        QByteArray undecodable = QByteArray::fromHex("0c000000 0101 61 2a");
        char crc[4];
        qToLittleEndian(tovira::store::frameChecksum(undecodable.constData(), undecodable.size()), crc);
        undecodable.append(crc, 4);
        qint64 boundary = 0;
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
        }
    }

    void recordsAreLinked()
    {
        QTemporaryDir dir;
        writeAll(dir.path() + QStringLiteral("/emails.box"), boxBytes());
        auto box = openBox(mailStore(dir.path()));
        for (const EmailPtr &email : box->emails()) {
            QCOMPARE(email->box, box.get());
            QCOMPARE(box->getEmail(email->boxKey), email);
        }
    }

    void openingGivesWayToTheEventLoop()
    {
        // A box of about 12 MB is read in several chunks; between them, other work runs.
        QTemporaryDir dir;
        QByteArray bytes;
        for (int i = 0; i < 400; ++i) {
            auto email = makeEmail(QStringLiteral("k%1").arg(i, 3, 10, QLatin1Char('0')));
            email->textData = QString(30000, QLatin1Char('t'));
            bytes += frame(email->id, email);
        }
        writeAll(dir.path() + QStringLiteral("/emails.box"), bytes);
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(0);
        auto store = mailStore(dir.path());
        auto opening = store->openBox(QStringLiteral("emails"));
        QVERIFY(!opening.isReady());
        int ticksDuringOpen = -1;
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
