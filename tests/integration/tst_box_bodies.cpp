// A stored record keeps only what the list shows in memory; its body, HTML body, attachments, answered
// message and the other details are read back from its frame when they are used. These tests hold the
// box to that against real files: what is read back is what was stored, a changed record is never
// written without its details, compaction moves frames under the records, and a file changed behind
// the open box is an error, not an empty body.

#include "BoxTestSupport.h"

#include "store/FrameCodec.h"
#include "store/TypeRegistry.h"

#include <QTemporaryDir>

using namespace boxtest;
using tovira::email::Attachment;
using tovira::email::EmailDetails;
using tovira::email::Reply;
using tovira::store::TypeRegistry;

namespace {

QByteArray frameBytes(const QString &key, const EmailPtr &email)
{
    QByteArray out;
    const BoxValue value = BoxValue::record(email);
    tovira::store::appendFrame(out, BoxKey(key), &value, TypeRegistry::mailRecords());
    return out;
}

// A record with every detail set, each from `seed`, so that two records never share a detail.
EmailPtr fullEmail(const QString &id, const QString &seed)
{
    auto email = makeEmail(id);
    EmailDetails d;
    d.deliveredTo = QStringLiteral("me+%1@example.org").arg(seed);
    d.replyTo = QStringLiteral("reply-%1@example.org").arg(seed);
    d.googleLabels = {QStringLiteral("IMPORTANT"), QStringLiteral("L-") + seed};
    d.textData = QStringLiteral("Body %1\nsecond line").arg(seed);
    d.cc = QStringLiteral("cc-%1@example.org").arg(seed);
    d.bcc = QStringLiteral("bcc-%1@example.org").arg(seed);
    d.provider = QStringLiteral("gmail");
    d.textHtml = QStringLiteral("<p>%1</p>").arg(seed);
    d.providerEmailId = QStringLiteral("pe-") + seed;
    d.threadId = QStringLiteral("th-") + seed;
    email->setDetails(std::move(d));
    return email;
}

void compareDetails(const Email &read, const Email &stored)
{
    QCOMPARE(read.deliveredTo(), stored.deliveredTo());
    QCOMPARE(read.replyTo(), stored.replyTo());
    QCOMPARE(read.googleLabels(), stored.googleLabels());
    QCOMPARE(read.textData(), stored.textData());
    QCOMPARE(read.cc(), stored.cc());
    QCOMPARE(read.bcc(), stored.bcc());
    QCOMPARE(read.attachments(), stored.attachments());
    QCOMPARE(read.hasAttachments(), stored.hasAttachments());
    QCOMPARE(read.provider(), stored.provider());
    QCOMPARE(read.textHtml(), stored.textHtml());
    QCOMPARE(read.providerEmailId(), stored.providerEmailId());
    QCOMPARE(read.threadId(), stored.threadId());
    const Reply a = read.reply();
    const Reply b = stored.reply();
    QCOMPARE(a.index(), b.index());
    if (const QString *id = std::get_if<QString>(&a))
        QCOMPARE(*id, std::get<QString>(b));
    if (const EmailPtr *replied = std::get_if<EmailPtr>(&a)) {
        const EmailPtr &original = std::get<EmailPtr>(b);
        QCOMPARE((*replied)->id, original->id);
        QCOMPARE((*replied)->subject(), original->subject());
        compareDetails(**replied, *original);
    }
}

// Overwrites `bytes.size()` bytes of the file at `offset`, in place: the same file, changed behind
// whoever has it open.
void overwriteInPlace(const QString &path, qint64 offset, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(offset));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestBoxBodies : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString dir() const { return m_dir->path(); }
    QString boxPath() const { return dir() + QStringLiteral("/emails.box"); }

    // The record as a reopened box hands it out: nothing but the list's fields in memory.
    EmailPtr storedAndReopened(const EmailPtr &email, std::shared_ptr<EmailBox> &box)
    {
        {
            auto writing = openBox(mailStore(dir()));
            runTask(writing->put(email->id, BoxValue::record(email)));
            runTask(writing->close());
        }
        box = openBox(mailStore(dir()));
        return box->getEmail(email->id);
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup() { m_dir.reset(); }

    void detailsReadBackAsStored_data()
    {
        QTest::addColumn<EmailPtr>("email");

        QTest::newRow("every detail") << fullEmail(QStringLiteral("m1"), QStringLiteral("one"));

        auto empty = makeEmail(QStringLiteral("m2"));
        empty->setDetails(EmailDetails{});
        QTest::newRow("all empty") << empty;

        auto foreign = fullEmail(QStringLiteral("m3"), QStringLiteral("two"));
        foreign->setTextData(QStringLiteral("Grüße aus Köln — 東京からこんにちは 🌍\u0301\r\n\u0000end"));
        foreign->setTextHtml(QStringLiteral("<p dir=\"rtl\">مرحبا</p><p>😀👍🏽</p>"));
        foreign->setCc(QStringLiteral("Zoë <zoe@exämple.org>"));
        QTest::newRow("non-ASCII") << foreign;

        auto attached = fullEmail(QStringLiteral("m4"), QStringLiteral("three"));
        attached->setAttachments({Attachment{QStringLiteral("report.pdf"), QStringLiteral("application/pdf"), QStringLiteral("a-1"), 123456},
                                  Attachment{QStringLiteral("写真.png"), QStringLiteral("image/png"), QStringLiteral("a-2"), 0},
                                  Attachment{QString(), QString(), QStringLiteral("a-3"), 1}});
        QTest::newRow("attachments") << attached;

        auto answering = fullEmail(QStringLiteral("m5"), QStringLiteral("four"));
        auto replied = fullEmail(QStringLiteral("older"), QStringLiteral("five"));
        replied->setAttachments({Attachment{QStringLiteral("old.txt"), QStringLiteral("text/plain"), QStringLiteral("a-9"), 7}});
        replied->setReply(QStringLiteral("oldest"));
        answering->setReply(replied);
        QTest::newRow("embedded answered message") << answering;

        auto byId = fullEmail(QStringLiteral("m6"), QStringLiteral("six"));
        byId->setReply(QStringLiteral("older-id"));
        QTest::newRow("answered message by id") << byId;

        auto large = fullEmail(QStringLiteral("m7"), QStringLiteral("seven"));
        large->setTextHtml(QString(300000, QLatin1Char('h')));
        QTest::newRow("body larger than a read chunk") << large;
    }

    void detailsReadBackAsStored()
    {
        QFETCH(EmailPtr, email);
        std::shared_ptr<EmailBox> box;
        const EmailPtr read = storedAndReopened(email, box);
        QVERIFY(read);
        QVERIFY(read != email);
        QVERIFY(!read->detailsInMemory());
        QCOMPARE(read->hasAttachments(), email->hasAttachments()); // known without reading
        compareDetails(*read, *email);
        // Nobody holds them any more: they went back to the file, and read again alike.
        QVERIFY(!read->detailsInMemory());
        const auto held = read->details();
        QVERIFY(read->detailsInMemory());
        QCOMPARE(held->textData, email->textData());
        // The box closes; a record still held reads on from the file it came from.
        runTask(box->close());
        compareDetails(*read, *email);
    }

    // What the list shows is read at open and held; it must be what was stored, whatever the texts.
    void summaryAfterReopenIsAsStored_data()
    {
        QTest::addColumn<EmailPtr>("email");

        auto empty = Email::empty();
        empty->id = QStringLiteral("e");
        QTest::newRow("empty texts, no tags") << empty;

        auto foreign = fullEmail(QStringLiteral("ü-1"), QStringLiteral("f"));
        foreign->setSubject(QStringLiteral("Grüße — 東京 🌍\u0301"));
        foreign->senderName = QStringLiteral("Zoë Ångström");
        foreign->receivedFrom = QStringLiteral("zoë@exämple.org");
        foreign->setEmailPreview(QStringLiteral("مرحبا 😀👍🏽\r\n\u0000end"));
        foreign->user = QStringLiteral("ユーザー");
        QTest::newRow("non-ASCII") << foreign;

        auto longTexts = fullEmail(QStringLiteral("long"), QStringLiteral("l"));
        longTexts->setSubject(QString(70000, QLatin1Char('s')));
        longTexts->setEmailPreview(QString(5000, QChar(0x00e9)));
        QTest::newRow("very long") << longTexts;

        auto tagged = fullEmail(QStringLiteral("t"), QStringLiteral("t"));
        tagged->tags = {QStringLiteral("UNREAD"), QStringLiteral("INBOX"), QStringLiteral("PINNED"), QStringLiteral("PINNED"), QString()};
        tagged->setReceivedDate(QStringLiteral("2023-12-31T23:59:59+02:00"));
        QTest::newRow("tags, a repeated one and an empty one") << tagged;

        auto attached = fullEmail(QStringLiteral("a"), QStringLiteral("a"));
        attached->setAttachments({Attachment{QStringLiteral("f.pdf"), QStringLiteral("application/pdf"), QStringLiteral("x"), 1}});
        QTest::newRow("attachments") << attached;

        auto byId = fullEmail(QStringLiteral("r1"), QStringLiteral("r1"));
        byId->setReply(QStringLiteral("older"));
        QTest::newRow("answered message by id") << byId;

        auto embedded = fullEmail(QStringLiteral("r2"), QStringLiteral("r2"));
        auto older = fullEmail(QStringLiteral("older"), QStringLiteral("o"));
        older->setAttachments({Attachment{QStringLiteral("o.txt"), QStringLiteral("text/plain"), QStringLiteral("y"), 2}});
        embedded->setReply(older);
        QTest::newRow("answered message embedded, with attachments") << embedded;
    }

    void summaryAfterReopenIsAsStored()
    {
        QFETCH(EmailPtr, email);
        std::shared_ptr<EmailBox> box;
        const EmailPtr read = storedAndReopened(email, box);
        QVERIFY(read);
        QCOMPARE(read->id, email->id);
        QCOMPARE(read->emailPreview(), email->emailPreview());
        QCOMPARE(read->subject(), email->subject());
        QCOMPARE(read->receivedFrom, email->receivedFrom);
        QCOMPARE(read->receivedDate(), email->receivedDate());
        QCOMPARE(read->received().instant, email->received().instant);
        QCOMPARE(read->user, email->user);
        QCOMPARE(read->senderName, email->senderName);
        QCOMPARE(read->tags, email->tags);
        QCOMPARE(read->hasAttachments(), email->hasAttachments());
        QVERIFY(box->holds(*read));
        QCOMPARE(box->getEmail(email->id), read);
        // Nothing else was kept; every detail reads back from the frame.
        QVERIFY(!read->detailsInMemory());
        compareDetails(*read, *email);
    }

    // Records read at open hold one copy of the texts they have in common (owner, sender, tags); a
    // change to one record's texts leaves every other record as it was, in memory and on disk.
    void recordsSharingTextsChangeAlone()
    {
        auto box = openBox(mailStore(dir()));
        for (const QString id : {QStringLiteral("s1"), QStringLiteral("s2")}) {
            auto email = fullEmail(id, QStringLiteral("same"));
            email->tags = {QStringLiteral("UNREAD"), QStringLiteral("INBOX")};
            email->senderName = QStringLiteral("Ann");
            email->user = QStringLiteral("owner");
            runTask(box->put(id, BoxValue::record(email)));
        }
        runTask(box->close());
        box = openBox(mailStore(dir()));
        const EmailPtr first = box->getEmail(QStringLiteral("s1"));
        const EmailPtr second = box->getEmail(QStringLiteral("s2"));
        first->tags.append(QStringLiteral("PINNED"));
        first->tags[0] = QStringLiteral("READ");
        first->senderName.append(QStringLiteral(" B."));
        first->user[0] = QLatin1Char('O');
        runTask(box->put(first->id, BoxValue::record(first)));
        QCOMPARE(second->tags, (QStringList{QStringLiteral("UNREAD"), QStringLiteral("INBOX")}));
        QCOMPARE(second->senderName, QStringLiteral("Ann"));
        QCOMPARE(second->user, QStringLiteral("owner"));
        runTask(box->close());
        box = openBox(mailStore(dir()));
        QCOMPARE(box->getEmail(QStringLiteral("s1"))->tags,
                 (QStringList{QStringLiteral("READ"), QStringLiteral("INBOX"), QStringLiteral("PINNED")}));
        QCOMPARE(box->getEmail(QStringLiteral("s1"))->user, QStringLiteral("Owner"));
        QCOMPARE(box->getEmail(QStringLiteral("s2"))->tags, (QStringList{QStringLiteral("UNREAD"), QStringLiteral("INBOX")}));
        QCOMPARE(box->getEmail(QStringLiteral("s2"))->senderName, QStringLiteral("Ann"));
    }

    // A retag writes the live record again, whose details are on disk only: the frame written is the
    // whole record, byte for byte what the record read whole writes.
    void pinThenReopenKeepsTheBody()
    {
        const EmailPtr original = fullEmail(QStringLiteral("p"), QStringLiteral("pinned"));
        original->setAttachments({Attachment{QStringLiteral("a.pdf"), QStringLiteral("application/pdf"), QStringLiteral("x"), 9}});
        std::shared_ptr<EmailBox> box;
        const EmailPtr live = storedAndReopened(original, box);
        QVERIFY(!live->detailsInMemory());
        const qint64 before = box->writePosition();

        live->tags.append(QStringLiteral("PINNED"));
        runTask(box->put(live->id, BoxValue::record(live)));
        QVERIFY(!live->detailsInMemory()); // written, and dropped again

        auto whole = fullEmail(QStringLiteral("p"), QStringLiteral("pinned"));
        whole->setAttachments(original->attachments());
        whole->tags = live->tags;
        QCOMPARE(readAll(boxPath()).mid(before), frameBytes(QStringLiteral("p"), whole));
        QCOMPARE(box->frameLocation(QStringLiteral("p"))->first, before);

        runTask(box->close());
        auto reopened = openBox(mailStore(dir()));
        const EmailPtr again = reopened->getEmail(QStringLiteral("p"));
        QCOMPARE(again->tags, (QStringList{QStringLiteral("INBOX"), QStringLiteral("PINNED")}));
        compareDetails(*again, *original);
    }

    // A detail changed on the live record before it is written stays in memory until a write stores
    // it, whatever writes finish meanwhile.
    void aChangeMadeWhileAWriteIsPendingIsKept()
    {
        std::shared_ptr<EmailBox> box;
        const EmailPtr live = storedAndReopened(fullEmail(QStringLiteral("c"), QStringLiteral("first")), box);
        live->tags.append(QStringLiteral("PINNED"));
        auto first = box->put(live->id, BoxValue::record(live)); // encoded now, appended in turn
        live->setTextData(QStringLiteral("edited"));
        runTask(std::move(first));
        QCOMPARE(live->textData(), QStringLiteral("edited"));
        QVERIFY(live->detailsInMemory());
        runTask(box->put(live->id, BoxValue::record(live)));
        QVERIFY(!live->detailsInMemory());
        QCOMPARE(live->textData(), QStringLiteral("edited"));
        runTask(box->close());
        QCOMPARE(openBox(mailStore(dir()))->getEmail(QStringLiteral("c"))->textData(), QStringLiteral("edited"));
    }

    // Compaction moves the frames: kept records read at their new offsets in the new file; a record
    // deleted before it (still held, as an open message may be) reads on from the old file.
    void detailsAfterCompactionMovedTheFrames()
    {
        auto box = openBox(mailStore(dir()));
        for (int i = 0; i < 5; ++i) {
            const QString id = QStringLiteral("k%1").arg(i);
            runTask(box->put(id, BoxValue::record(fullEmail(id, QStringLiteral("v%1").arg(i)))));
        }
        runTask(box->close());
        box = openBox(mailStore(dir()));
        const EmailPtr deleted = box->getEmail(QStringLiteral("k0"));
        const EmailPtr kept = box->getEmail(QStringLiteral("k4"));
        const qint64 keptAt = box->frameLocation(QStringLiteral("k4"))->first;
        runTask(box->remove(QStringLiteral("k0")));
        runTask(box->compact());
        QCOMPARE(box->compactions(), 1);
        QVERIFY(box->frameLocation(QStringLiteral("k4"))->first < keptAt);
        QVERIFY(!kept->detailsInMemory());
        compareDetails(*kept, *fullEmail(QStringLiteral("k4"), QStringLiteral("v4")));
        compareDetails(*deleted, *fullEmail(QStringLiteral("k0"), QStringLiteral("v0")));
        // And records written after it read from the new file too.
        runTask(box->put(QStringLiteral("n"), BoxValue::record(fullEmail(QStringLiteral("n"), QStringLiteral("new")))));
        compareDetails(*box->getEmail(QStringLiteral("n")), *fullEmail(QStringLiteral("n"), QStringLiteral("new")));
    }

    // The box file changed behind the open box: reading a record's details is the store's error, never
    // an empty body, and writing the record fails before anything is written.
    void fileChangedBehindTheOpenBox_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("error");
        QTest::newRow("bytes overwritten") << QStringLiteral("overwrite") << QStringLiteral("does not check out");
        QTest::newRow("file cut short") << QStringLiteral("truncate") << QStringLiteral("the file ends before the frame does");
        QTest::newRow("another record in its place") << QStringLiteral("swap") << QStringLiteral("holds another record");
    }

    void fileChangedBehindTheOpenBox()
    {
        QFETCH(QString, change);
        QFETCH(QString, error);
        auto box = openBox(mailStore(dir()));
        // Two records whose frames have the same length, so that one can stand in the other's place.
        runTask(box->put(QStringLiteral("a"), BoxValue::record(fullEmail(QStringLiteral("a"), QStringLiteral("same")))));
        runTask(box->put(QStringLiteral("b"), BoxValue::record(fullEmail(QStringLiteral("b"), QStringLiteral("same")))));
        runTask(box->close());
        box = openBox(mailStore(dir()));
        const EmailPtr record = box->getEmail(QStringLiteral("b"));
        const auto [offset, length] = *box->frameLocation(QStringLiteral("b"));
        const QByteArray before = readAll(boxPath());

        if (change == u"overwrite") {
            overwriteInPlace(boxPath(), offset + length / 2, QByteArray(8, 'Z'));
        } else if (change == u"truncate") {
            QFile file(boxPath());
            QVERIFY(file.resize(offset + length / 2));
        } else {
            const auto [first, firstLength] = *box->frameLocation(QStringLiteral("a"));
            QCOMPARE(firstLength, length);
            overwriteInPlace(boxPath(), offset, before.mid(first, firstLength));
        }
        const QByteArray changed = readAll(boxPath());

        const QString message = errorOf([&] { (void)record->textData(); });
        QVERIFY2(message.contains(error), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("\"b\"")), qPrintable(message));

        record->tags.append(QStringLiteral("PINNED"));
        const QString writing = errorOf([&] { runTask(box->put(QStringLiteral("b"), BoxValue::record(record))); });
        QVERIFY2(writing.contains(error), qPrintable(writing));
        QCOMPARE(readAll(boxPath()), changed); // nothing written
    }

    // Compaction copies the live frames as they are, checking each one's checksum: a frame changed
    // behind the box fails the compaction, and the box file stays as it was.
    void compactionChecksTheFramesItCopies()
    {
        auto box = openBox(mailStore(dir()));
        for (int i = 0; i < 3; ++i) {
            const QString id = QStringLiteral("k%1").arg(i);
            runTask(box->put(id, BoxValue::record(fullEmail(id, QStringLiteral("v")))));
        }
        runTask(box->put(QStringLiteral("k0"), BoxValue::record(fullEmail(QStringLiteral("k0"), QStringLiteral("w")))));
        const auto [offset, length] = *box->frameLocation(QStringLiteral("k1"));
        overwriteInPlace(boxPath(), offset + length / 2, QByteArray(4, 'Z'));
        const QByteArray changed = readAll(boxPath());

        const QString message = errorOf([&] { runTask(box->compact()); });
        QVERIFY2(message.startsWith(QStringLiteral("Could not compact box:")) && message.contains(QStringLiteral("checksum")),
                 qPrintable(message));
        QCOMPARE(readAll(boxPath()), changed);
        QVERIFY(!QFileInfo::exists(dir() + QStringLiteral("/emails.boxc")));
        QCOMPARE(box->compactions(), 0);
        // The box goes on: the intact records read, and writes still land.
        compareDetails(*box->getEmail(QStringLiteral("k2")), *fullEmail(QStringLiteral("k2"), QStringLiteral("v")));
        runTask(box->put(QStringLiteral("k3"), BoxValue::record(fullEmail(QStringLiteral("k3"), QStringLiteral("v")))));
    }
};

QTEST_GUILESS_MAIN(TestBoxBodies)
#include "tst_box_bodies.moc"
