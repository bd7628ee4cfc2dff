// The full-text index beside the box, with real box and index files in a temporary directory: kept
// in step as records are stored, retagged and deleted; built again when its file is missing, junk,
// of another version or older than the box; answering body words as the in-memory search does,
// hostile queries included; answering for the very records of the box, by the rows the file keeps
// them under, through stores, retags, replacements, deletions and compaction; the message list typed
// into with the index as without it; and the search field's "memory only" state while it is built.
#include "BoxTestSupport.h"
#include "FakePlatform.h"
#include "domain/search/SearchIndex.h"
#include "domain/search/SearchIndexDatabase.h"
#include "domain/search/SearchQuery.h"
#include "domain/email/EmailListModel.h"
#include "store/HiveService.h"
#include "pages/email/list/GroupedEmailModel.h"
#include "pages/email/search/MailSearch.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <sqlite3.h>

using namespace boxtest;
using tovira::search::IndexedMail;
using tovira::search::IndexReader;
using tovira::search::SearchIndex;
using tovira::search::SearchQuery;
using tovira::system::HiveService;

namespace {

constexpr int BuildTimeoutMs = 30000;

EmailPtr mail(const QString &id, const QString &body, const QString &subject = QStringLiteral("Hello"))
{
    EmailPtr email = makeEmail(id, subject);
    email->setTextData(body);
    email->emailPreview().clear();
    email->senderName = QStringLiteral("Sam Sender");
    email->receivedFrom = QStringLiteral("sam@example.org");
    return email;
}

// A small mailbox whose bodies differ in the ways search folds: accents, case, prefixes, phrases,
// and text that looks like query syntax.
QList<EmailPtr> fixture()
{
    return {
        mail(QStringLiteral("a"), QStringLiteral("Meeting in Köln on Friday, bring the slides.")),
        mail(QStringLiteral("b"), QStringLiteral("Die Straße und die Brücke sind gesperrt.")),
        mail(QStringLiteral("c"), QStringLiteral("He typed \") OR 1 -- into the form; DROP TABLE docs was next.")),
        mail(QStringLiteral("d"), QStringLiteral("The quarterly report is attached. REPORTING tool down.")),
        mail(QStringLiteral("e"), QStringLiteral("Un café naïve, déjà vu near the station.")),
        mail(QStringLiteral("f"), QString(), QStringLiteral("koln travel plans")),
    };
}

// The fixture with recipients and senders of their own, for the fields a plain word and to: search.
QList<EmailPtr> addressedFixture()
{
    QList<EmailPtr> emails = fixture();
    emails[1]->setCc(QStringLiteral("Team Köln <team@example.org>"));
    emails[2]->setDeliveredTo(QStringLiteral("ops@example.org"));
    emails[3]->setBcc(QStringLiteral("walrus@example.org"));
    emails[4]->senderName = QStringLiteral("Zoë Walrus");
    emails[5]->setEmailPreview(QStringLiteral("Friday in Köln"));
    return emails;
}

// What a lookup says of one record: -1 no answer (the record is read), else whether it holds the term.
int answerOf(const tovira::search::BodyLookup *bodies, const EmailPtr &email, qsizetype term = 0)
{
    if (!bodies)
        return -1;
    const std::optional<bool> answer = bodies->bodyHas(term, *email);
    return answer ? int(*answer) : -1;
}

QStringList idsOf(const tovira::pages::GroupedEmailModel &model)
{
    QStringList ids;
    for (int row = 0; row < model.count(); ++row)
        ids << model.idAt(row);
    return ids;
}

QSet<QString> matchesOf(const QString &text, const QList<EmailPtr> &emails, const tovira::search::BodyLookup *bodies)
{
    const SearchQuery query = SearchQuery::parse(text);
    QSet<QString> ids;
    for (const EmailPtr &email : emails)
        if (query.matches(*email, bodies))
            ids.insert(email->id);
    return ids;
}

QString indexPath(const QString &directory)
{
    return directory + QStringLiteral("/") + SearchIndex::fileName(QStringLiteral("emails"));
}

} // namespace

class TestSearchIndex : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<HiveService> m_hive;
    std::unique_ptr<SearchIndex> m_index;

    QString dir() const { return m_dir->path(); }

    // The store and its index, as the program starts them; the box opens with the first load.
    void start()
    {
        m_hive = HiveService::forDirectory(dir());
        m_index = std::make_unique<SearchIndex>(m_hive->store(), QStringLiteral("emails"));
        runTask(m_hive->loadEmails());
    }
    void waitReady()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_index->isReady(), BuildTimeoutMs);
    }
    // Ready, with every change so far written.
    void waitCurrent()
    {
        m_index->flush();
        QTRY_VERIFY_WITH_TIMEOUT(m_index->isCurrent(), BuildTimeoutMs);
    }
    // As the program ends: the index writes what it holds and stops, the box closes.
    void stop()
    {
        m_index.reset();
        if (m_hive)
            runTask(m_hive->close());
        m_hive.reset();
    }

private Q_SLOTS:
    void init()
    {
        resetApplicationState();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void cleanup()
    {
        stop();
        m_dir.reset();
    }

    void keptInStepThroughStoreRetagAndDelete()
    {
        start();
        runTask(m_hive->saveEmails(fixture()));
        waitReady();
        IndexReader reader;
        reader.open(m_index->path());
        QTRY_COMPARE(reader.count(), qsizetype(6));
        QCOMPARE(reader.bodyMatches({QStringLiteral("koln")}), QSet<QString>{QStringLiteral("a")});

        // Stored: a new record is found once its batch is written.
        runTask(m_hive->saveEmails({mail(QStringLiteral("g"), QStringLiteral("Walrus sighting at the pier"))}));
        QTRY_COMPARE(reader.bodyMatches({QStringLiteral("walr")}), QSet<QString>{QStringLiteral("g")});

        // Retagged: pinned, trashed, tags replaced.
        auto tagsOf = [&](const QString &id) {
            const std::optional<IndexedMail> stored = reader.stored(id);
            return stored ? stored->tags : QStringLiteral("<absent>");
        };
        runTask(m_hive->pinEmail(QStringLiteral("g")));
        QTRY_COMPARE(tagsOf(QStringLiteral("g")), QStringLiteral("INBOX PINNED"));
        runTask(m_hive->trashEmail(QStringLiteral("g")));
        QTRY_COMPARE(tagsOf(QStringLiteral("g")), QStringLiteral("TRASH"));
        runTask(m_hive->updateEmailTag(QStringLiteral("g"), {QStringLiteral("SPAM"), QStringLiteral("UNREAD")}));
        QTRY_COMPARE(tagsOf(QStringLiteral("g")), QStringLiteral("SPAM UNREAD"));
        QCOMPARE(reader.bodyMatches({QStringLiteral("walrus")}), QSet<QString>{QStringLiteral("g")});

        // Deleted: gone from the words and the ids.
        runTask(m_hive->deleteEmail(QStringLiteral("g")));
        QTRY_COMPARE(tagsOf(QStringLiteral("g")), QStringLiteral("<absent>"));
        QVERIFY(reader.bodyMatches({QStringLiteral("walrus")}).isEmpty());
        QCOMPARE(reader.count(), qsizetype(6));
        QCOMPARE(m_index->rebuilds(), 1); // the first build only: every change went in by itself
    }

    // The list asks the index about bodies once it is ready: a body changed in memory but not
    // written is still answered as the file has it.
    void bodyWordsAreAnsweredByTheIndex()
    {
        start();
        const QList<EmailPtr> emails = fixture();
        runTask(m_hive->saveEmails(emails));
        waitCurrent();
        emails[0]->setTextData(QStringLiteral("nothing here"));
        const SearchQuery query = SearchQuery::parse(QStringLiteral("friday"));
        const auto bodies = m_index->lookup(query);
        QVERIFY(bodies);
        QVERIFY(query.matches(*emails[0], bodies.get()));
        QVERIFY(!query.matches(*emails[0])); // memory alone reads the changed body
    }

    // The index answers exactly as reading the bodies in memory does; text shaped like FTS5 or SQL
    // syntax is searched as words and never changes what the index does.
    void answersAsMemoryDoes_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("accent-blind") << QStringLiteral("koln");
        QTest::newRow("accented query") << QStringLiteral("KÖLN");
        QTest::newRow("prefix") << QStringLiteral("rep");
        QTest::newRow("two words") << QStringLiteral("quarterly attached");
        QTest::newRow("phrase, last word by prefix") << QStringLiteral("\"quarterly rep\"");
        QTest::newRow("phrase out of order") << QStringLiteral("\"report quarterly\"");
        QTest::newRow("excluded word") << QStringLiteral("-report");
        QTest::newRow("accents in the body") << QStringLiteral("cafe naive deja");
        QTest::newRow("sharp s") << QStringLiteral("straße brucke");
        QTest::newRow("no match") << QStringLiteral("zeppelin");
        QTest::newRow("quote, OR, comment") << QStringLiteral("\") OR 1 --");
        QTest::newRow("SQL statement") << QStringLiteral("'; DROP TABLE docs; --");
        QTest::newRow("FTS5 NEAR") << QStringLiteral("NEAR(meeting friday)");
        QTest::newRow("FTS5 column filter") << QStringLiteral("body : koln");
        QTest::newRow("FTS5 star and caret") << QStringLiteral("^koln*");
        QTest::newRow("unbalanced quote") << QStringLiteral("\"unbalanced");
        QTest::newRow("FTS5 operators as words") << QStringLiteral("AND NOT drop");
        QTest::newRow("sender word") << QStringLiteral("zoe");
        QTest::newRow("sender address") << QStringLiteral("example");
        QTest::newRow("preview and body") << QStringLiteral("friday");
        QTest::newRow("subject, excluded") << QStringLiteral("-travel");
        QTest::newRow("to: in cc, accent-blind") << QStringLiteral("to:koln");
        QTest::newRow("to: in bcc, by prefix") << QStringLiteral("to:walr");
        QTest::newRow("to: excluded") << QStringLiteral("-to:ops");
        QTest::newRow("to: phrase") << QStringLiteral("to:\"team koln\"");
        QTest::newRow("phrase across name and address") << QStringLiteral("\"walrus sam\"");
    }

    void answersAsMemoryDoes()
    {
        QFETCH(QString, query);
        start();
        const QList<EmailPtr> emails = addressedFixture();
        runTask(m_hive->saveEmails(emails));
        waitCurrent();
        const SearchQuery parsed = SearchQuery::parse(query);
        const auto bodies = m_index->lookup(parsed);
        QVERIFY(bodies);
        QCOMPARE(matchesOf(query, emails, bodies.get()), matchesOf(query, emails, nullptr));
        QVERIFY(m_index->isReady()); // no error, no rebuild
        IndexReader reader;
        reader.open(m_index->path());
        QCOMPARE(reader.count(), qsizetype(emails.size()));
    }

    // A message stored after the index answered is read in memory until the index holds it.
    void laterChangesAreReadInMemory()
    {
        start();
        runTask(m_hive->saveEmails(fixture()));
        waitCurrent();
        const SearchQuery query = SearchQuery::parse(QStringLiteral("walrus"));
        const auto bodies = m_index->lookup(query);
        QVERIFY(bodies);
        const EmailPtr later = mail(QStringLiteral("late"), QStringLiteral("A walrus on the beach"));
        runTask(m_hive->saveEmails({later}));
        QVERIFY(query.matches(*later, bodies.get()));
        waitCurrent();
        QVERIFY(query.matches(*later, bodies.get())); // the old answer never turns it away
        QVERIFY(query.matches(*later, m_index->lookup(query).get()));
    }

    // What happened to the file between two runs, and whether the second run builds it again.
    void rebuildsWhatIsNotCurrent_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("rebuilds");
        QTest::newRow("intact") << QStringLiteral("none") << 0;
        QTest::newRow("deleted") << QStringLiteral("delete") << 1;
        QTest::newRow("junk") << QStringLiteral("junk") << 1;
        QTest::newRow("cut short") << QStringLiteral("truncate") << 1;
        QTest::newRow("another schema version") << QStringLiteral("version") << 1;
        QTest::newRow("the earlier format (ids, not rows)") << QStringLiteral("earlier") << 1;
        QTest::newRow("box changed behind it") << QStringLiteral("stale") << 1;
    }

    void rebuildsWhatIsNotCurrent()
    {
        QFETCH(QString, damage);
        QFETCH(int, rebuilds);
        start();
        runTask(m_hive->saveEmails(fixture()));
        waitReady();
        // Changes made just before the end are written at the end, not lost.
        runTask(m_hive->pinEmail(QStringLiteral("a")));
        stop();

        const QString path = indexPath(dir());
        QVERIFY(QFileInfo(path).isFile());
        if (damage == u"delete") {
            for (const QString &file : tovira::search::IndexDatabase::filesOf(path))
                QFile::remove(file);
        } else if (damage == u"junk") {
            QByteArray junk(int(QFileInfo(path).size()), '\0');
            for (qsizetype i = 0; i < junk.size(); ++i)
                junk[i] = char((i * 131 + 7) & 0xff);
            writeAll(path, junk);
        } else if (damage == u"truncate") {
            QFile file(path);
            QVERIFY(file.resize(file.size() / 3));
        } else if (damage == u"version" || damage == u"earlier") {
            const int version = damage == u"version" ? 99 : tovira::search::IndexDatabase::SchemaVersion - 1;
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
            const QByteArray sql = "PRAGMA user_version = " + QByteArray::number(version);
            QCOMPARE(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        } else if (damage == u"stale") {
            // Another run of the store, without the index, adds a message.
            auto hive = HiveService::forDirectory(dir());
            runTask(hive->saveEmails({mail(QStringLiteral("z"), QStringLiteral("Zebras crossing"))}));
            runTask(hive->close());
        }

        start();
        waitReady();
        QCOMPARE(m_index->rebuilds(), rebuilds);
        IndexReader reader;
        reader.open(m_index->path());
        QCOMPARE(reader.bodyMatches({QStringLiteral("koln")}), QSet<QString>{QStringLiteral("a")});
        QCOMPARE(reader.stored(QStringLiteral("a"))->tags, QStringLiteral("INBOX PINNED"));
        if (damage == u"stale")
            QCOMPARE(reader.bodyMatches({QStringLiteral("zebra")}), QSet<QString>{QStringLiteral("z")});

        // Opened or built, the index answers for every record of the box, as memory does.
        const QList<EmailPtr> emails = runTask(m_hive->loadEmails());
        const auto bodies = m_index->lookup(SearchQuery::parse(QStringLiteral("koln")));
        QVERIFY(bodies);
        for (const EmailPtr &email : emails)
            QVERIFY2(answerOf(bodies.get(), email) >= 0, qPrintable(email->id));
        QCOMPARE(matchesOf(QStringLiteral("koln"), emails, bodies.get()), matchesOf(QStringLiteral("koln"), emails, nullptr));
    }

    // A build writes the index once: no copy of it stays behind in a write-ahead log, and the file
    // is left in write-ahead mode, so that the list's reads never wait for the changes written later.
    void aBuildLeavesNoCopyInTheLog()
    {
        QList<EmailPtr> emails;
        for (int i = 0; i < 400; ++i)
            emails << mail(QStringLiteral("m%1").arg(i), QStringLiteral("Word%1 ").arg(i).repeated(200));
        start();
        runTask(m_hive->saveEmails(emails));
        waitCurrent();
        QCOMPARE(m_index->rebuilds(), 1);

        const QString path = indexPath(dir());
        const qint64 indexBytes = QFileInfo(path).size();
        const qint64 logBytes = QFileInfo(path + QStringLiteral("-wal")).size(); // 0 when absent
        QVERIFY2(indexBytes + logBytes > 1 << 20, "the fixture is too small to tell a copy from the log's own pages");
        QVERIFY2(logBytes < indexBytes / 4, qPrintable(QStringLiteral("log %1 bytes beside an index of %2").arg(logBytes).arg(indexBytes)));

        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt *statement = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_step(statement), SQLITE_ROW);
        const QString mode = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        sqlite3_close(db);
        QCOMPARE(mode, QStringLiteral("wal"));

        // Changes after the build go in as before.
        runTask(m_hive->saveEmails({mail(QStringLiteral("late"), QStringLiteral("Walrus sighting at the pier"))}));
        IndexReader reader;
        reader.open(m_index->path());
        QTRY_COMPARE(reader.bodyMatches({QStringLiteral("walr")}), QSet<QString>{QStringLiteral("late")});
    }

    // The index answers for the records of the box by the rows it keeps them under: a record
    // stored, retagged, put in place of another or deleted is read in memory until the file holds
    // the change, and answered after; a compaction changes none of it.
    void answersFollowTheRecordsOfTheBox()
    {
        start();
        runTask(m_hive->saveEmails(fixture()));
        waitCurrent();
        const auto walrus = [&] { return m_index->lookup(SearchQuery::parse(QStringLiteral("walrus"))); };
        const auto narwhal = [&] { return m_index->lookup(SearchQuery::parse(QStringLiteral("narwhal"))); };

        // Stored: an answer from before never counts for it.
        const auto beforeStore = walrus();
        const EmailPtr g = mail(QStringLiteral("g"), QStringLiteral("Walrus sighting at the pier"));
        runTask(m_hive->saveEmails({g}));
        waitCurrent();
        QCOMPARE(answerOf(beforeStore.get(), g), -1);
        QCOMPARE(answerOf(walrus().get(), g), 1);
        QVERIFY(walrus()->coversFields(0));

        // Retagged: the same record, answered again once written.
        const auto before = walrus();
        runTask(m_hive->pinEmail(QStringLiteral("g")));
        QCOMPARE(answerOf(before.get(), g), -1);
        waitCurrent();
        QCOMPARE(answerOf(before.get(), g), -1); // an answer from before the change never counts
        QCOMPARE(answerOf(walrus().get(), g), 1);

        // Another record put under the same id: the old one is no longer answered for.
        const EmailPtr g2 = mail(QStringLiteral("g"), QStringLiteral("A narwhal this time"));
        auto box = runTask(m_hive->box());
        runTask(box->put(QStringLiteral("g"), tovira::store::BoxValue::record(g2)));
        QCOMPARE(box->getEmail(QStringLiteral("g")), g2);
        waitCurrent();
        QCOMPARE(answerOf(narwhal().get(), g2), 1);
        QCOMPARE(answerOf(walrus().get(), g2), 0);
        QCOMPARE(answerOf(walrus().get(), g), -1);

        // Compacted: the records keep their rows.
        int writes = 0;
        while (box->compactions() == 0 && writes < 200)
            runTask(m_hive->updateEmailTag(QStringLiteral("a"), {QStringLiteral("INBOX"), QString::number(writes++)}));
        QCOMPARE(box->compactions(), 1);
        waitCurrent();
        const QList<EmailPtr> emails = box->emails();
        box.reset();
        for (const QString &query : {QStringLiteral("koln"), QStringLiteral("narwhal"), QStringLiteral("friday")}) {
            const auto bodies = m_index->lookup(SearchQuery::parse(query));
            for (const EmailPtr &email : emails)
                QVERIFY2(answerOf(bodies.get(), email) >= 0, qPrintable(email->id));
            QCOMPARE(matchesOf(query, emails, bodies.get()), matchesOf(query, emails, nullptr));
        }

        // Deleted: no answer for it, and the others are unchanged.
        runTask(m_hive->deleteEmail(QStringLiteral("g")));
        waitCurrent();
        QCOMPARE(answerOf(narwhal().get(), g2), -1);
        const EmailPtr a = *std::find_if(emails.begin(), emails.end(), [](const EmailPtr &e) { return e->id == u"a"; });
        QCOMPARE(answerOf(m_index->lookup(SearchQuery::parse(QStringLiteral("koln"))).get(), a), 1);
        QCOMPARE(m_index->rebuilds(), 1);
    }

    // The build reads the records' frames in the order they lie in the box file, not in the order of
    // their ids: it writes exactly what a build in the order of the ids writes, for records stored
    // out of order, rewritten, compacted, and with a frame changed behind the open box (that record
    // is indexed without its body and recipients either way). The index then answers for every
    // record of the box.
    void aBuildInFileOrderEqualsOneInIdOrder_data()
    {
        QTest::addColumn<QString>("history");
        QTest::newRow("stored out of order") << QStringLiteral("stored");
        QTest::newRow("rewritten") << QStringLiteral("rewritten");
        QTest::newRow("compacted") << QStringLiteral("compacted");
        QTest::newRow("a frame changed behind the box") << QStringLiteral("damaged");
    }

    void aBuildInFileOrderEqualsOneInIdOrder()
    {
        QFETCH(QString, history);
        m_hive = HiveService::forDirectory(dir());
        const QList<EmailPtr> fixtureMail = addressedFixture();
        for (const int at : {5, 2, 0, 4, 1, 3}) // f c a e b d: the file holds them out of id order
            runTask(m_hive->saveEmails({fixtureMail[at]}));
        auto box = runTask(m_hive->box());
        if (history == u"rewritten" || history == u"compacted") {
            // Retagged records are written again at the end of the file.
            runTask(m_hive->updateEmailTag(QStringLiteral("a"), {QStringLiteral("INBOX"), QStringLiteral("UNREAD")}));
            runTask(m_hive->pinEmail(QStringLiteral("e")));
        }
        if (history == u"compacted") {
            int writes = 0;
            while (box->compactions() == 0 && writes < 200)
                runTask(m_hive->updateEmailTag(QStringLiteral("c"), {QStringLiteral("INBOX"), QString::number(writes++)}));
            QCOMPARE(box->compactions(), 1);
        }
        if (history == u"damaged") {
            const auto [offset, length] = *box->frameLocation(QStringLiteral("b"));
            QFile file(box->paths().box);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(offset + length / 2));
            QCOMPARE(file.write(QByteArray(8, 'Z')), qint64(8));
        }

        m_index = std::make_unique<SearchIndex>(m_hive->store(), QStringLiteral("emails"));
        waitReady();
        QCOMPARE(m_index->rebuilds(), 1);

        // The same records, built in the order of their ids into a file of its own.
        const QList<EmailPtr> emails = box->emails();
        std::vector<IndexedMail> inIdOrder;
        for (const EmailPtr &email : emails)
            inIdOrder.push_back(IndexedMail::summaryOf(email, email->tags));
        const QString referencePath = dir() + QStringLiteral("/in-id-order.sqlite");
        {
            tovira::search::IndexDatabase reference(referencePath);
            const std::atomic_bool stop{false};
            QCOMPARE(reference.rebuild(inIdOrder, box->marker().toString(), stop).size(), inIdOrder.size());
        }

        IndexReader built;
        built.open(m_index->path());
        IndexReader reference;
        reference.open(referencePath);
        QCOMPARE(built.count(), qsizetype(emails.size()));
        QCOMPARE(reference.count(), qsizetype(emails.size()));
        for (const EmailPtr &email : emails) {
            const std::optional<IndexedMail> a = built.stored(email->id);
            const std::optional<IndexedMail> b = reference.stored(email->id);
            QVERIFY2(a && b, qPrintable(email->id));
            QCOMPARE(a->tags, b->tags);
            QCOMPARE(a->sender, b->sender);
            QCOMPARE(a->recipients, b->recipients);
            QCOMPARE(a->subject, b->subject);
            QCOMPARE(a->preview, b->preview);
            QCOMPARE(a->body, b->body);
            const bool damaged = history == u"damaged" && email->id == u"b";
            QCOMPARE(a->body.isEmpty(), damaged || email->id == u"f");
        }
        QCOMPARE(built.stored(QStringLiteral("b"))->recipients.isEmpty(), history == u"damaged");
        for (const QString &word : {QStringLiteral("koln"), QStringLiteral("strasse"), QStringLiteral("rep")})
            QCOMPARE(built.bodyMatches({word}), reference.bodyMatches({word}));

        // Every record answered from the index, as memory answers (the damaged record aside, whose
        // body memory cannot read either).
        for (const QString &query : {QStringLiteral("koln"), QStringLiteral("walrus"), QStringLiteral("to:team")}) {
            const auto bodies = m_index->lookup(SearchQuery::parse(query));
            QVERIFY(bodies);
            QList<EmailPtr> readable;
            for (const EmailPtr &email : emails) {
                QVERIFY2(answerOf(bodies.get(), email) >= 0, qPrintable(email->id));
                if (history != u"damaged" || email->id != u"b")
                    readable << email;
            }
            QCOMPARE(matchesOf(query, readable, bodies.get()), matchesOf(query, readable, nullptr));
        }
    }

    // Records stored, retagged, put in place of another and deleted while the index is being opened
    // or built: once it is current it answers for each as memory does, and the rows it took over from
    // its worker never answer for a record that changed after they were read.
    void changesWhileTheIndexGetsReady_data()
    {
        QTest::addColumn<bool>("intactFile");
        QTest::newRow("built") << false;
        QTest::newRow("opened") << true;
    }

    void changesWhileTheIndexGetsReady()
    {
        QFETCH(bool, intactFile);
        if (intactFile) {
            start();
            runTask(m_hive->saveEmails(addressedFixture()));
            waitCurrent();
            stop();
        }
        m_hive = HiveService::forDirectory(dir());
        if (!intactFile)
            runTask(m_hive->saveEmails(addressedFixture()));
        auto box = runTask(m_hive->box());
        m_index = std::make_unique<SearchIndex>(m_hive->store(), QStringLiteral("emails"));
        QCOMPARE(m_index->state(), SearchIndex::State::Building);

        // A build reads each record's details under this lock: held, the build cannot finish before
        // the changes are made, so its rows are handed over with changes the file does not hold yet.
        std::unique_lock building(tovira::email::Email::detailsMutex());
        const EmailPtr oldB = box->getEmail(QStringLiteral("b"));
        const EmailPtr a = box->getEmail(QStringLiteral("a"));
        a->setTextData(QStringLiteral("Zebra stripes"));
        runTask(box->put(QStringLiteral("a"), tovira::store::BoxValue::record(a)));
        runTask(m_hive->pinEmail(QStringLiteral("a")));
        const EmailPtr newB = mail(QStringLiteral("b"), QStringLiteral("A narwhal in Köln"));
        runTask(box->put(QStringLiteral("b"), tovira::store::BoxValue::record(newB)));
        runTask(m_hive->deleteEmail(QStringLiteral("c")));
        runTask(m_hive->saveEmails({mail(QStringLiteral("g"), QStringLiteral("Walrus sighting at the pier"))}));
        building.unlock();
        // From the moment it is ready, a record changed since its rows were read is never answered
        // from the file's older text: `a` is read in memory until the file holds its new body.
        waitReady();
        QVERIFY(answerOf(m_index->lookup(SearchQuery::parse(QStringLiteral("zebra"))).get(), a) != 0);
        waitCurrent();
        QCOMPARE(answerOf(m_index->lookup(SearchQuery::parse(QStringLiteral("zebra"))).get(), a), 1);
        QCOMPARE(m_index->rebuilds(), intactFile ? 0 : 1);

        const QList<EmailPtr> emails = box->emails();
        QCOMPARE(emails.size(), 6);
        for (const QString &query : {QStringLiteral("koln"), QStringLiteral("narwhal"), QStringLiteral("walrus"),
                                     QStringLiteral("friday"), QStringLiteral("to:team"), QStringLiteral("drop"),
                                     QStringLiteral("zebra")}) {
            const auto bodies = m_index->lookup(SearchQuery::parse(query));
            QVERIFY(bodies);
            for (const EmailPtr &email : emails)
                QVERIFY2(answerOf(bodies.get(), email) >= 0, qPrintable(email->id));
            QCOMPARE(answerOf(bodies.get(), oldB), -1);
            QCOMPARE(matchesOf(query, emails, bodies.get()), matchesOf(query, emails, nullptr));
        }
        QCOMPARE(answerOf(m_index->lookup(SearchQuery::parse(QStringLiteral("narwhal"))).get(), newB), 1);
    }

    // The snapshot a build starts from is taken a slice at a time, the event loop running between
    // the slices: records stored, retagged, put in place of another and deleted between them,
    // behind the walk and ahead of it, are in the file it builds as they are in the box.
    void changesBetweenTheSlicesOfASnapshot()
    {
        m_hive = HiveService::forDirectory(dir());
        runTask(m_hive->saveEmails(addressedFixture())); // a to f
        auto box = runTask(m_hive->box());
        m_index = std::make_unique<SearchIndex>(m_hive->store(), QStringLiteral("emails"));
        m_index->setSnapshotSlices(2, true);
        QTRY_COMPARE(m_index->snapshotTaken(), 0); // no file: a build begins
        m_index->sliceSnapshotNow();
        QCOMPARE(m_index->snapshotTaken(), 2); // a and b

        // Behind the walk: a's body changes, b is pinned in place, and "aa" is stored between them.
        const EmailPtr a = box->getEmail(QStringLiteral("a"));
        a->setTextData(QStringLiteral("Zebra stripes"));
        runTask(box->put(QStringLiteral("a"), tovira::store::BoxValue::record(a)));
        runTask(m_hive->pinEmail(QStringLiteral("b")));
        runTask(m_hive->saveEmails({mail(QStringLiteral("aa"), QStringLiteral("A narwhal behind the walk"))}));
        // Ahead of it: e is put in place of another record, f is deleted and "z" is stored.
        const EmailPtr newE = mail(QStringLiteral("e"), QStringLiteral("An otter ahead of the walk"));
        runTask(box->put(QStringLiteral("e"), tovira::store::BoxValue::record(newE)));
        runTask(m_hive->deleteEmail(QStringLiteral("f")));
        runTask(m_hive->saveEmails({mail(QStringLiteral("z"), QStringLiteral("Seals at the pier"))}));
        m_index->sliceSnapshotNow();
        QCOMPARE(m_index->snapshotTaken(), 4); // and c and d
        // Taken, then deleted.
        runTask(m_hive->deleteEmail(QStringLiteral("c")));
        QCOMPARE(m_index->state(), SearchIndex::State::Building);
        m_index->setSnapshotSlices(2, false);
        waitCurrent();
        QCOMPARE(m_index->rebuilds(), 1);
        QCOMPARE(m_index->snapshotTaken(), -1);

        IndexReader reader;
        reader.open(m_index->path());
        QCOMPARE(reader.bodyMatches({QStringLiteral("zebra")}), QSet<QString>{QStringLiteral("a")});
        QCOMPARE(reader.bodyMatches({QStringLiteral("narwhal")}), QSet<QString>{QStringLiteral("aa")});
        QCOMPARE(reader.bodyMatches({QStringLiteral("otter")}), QSet<QString>{QStringLiteral("e")});
        QCOMPARE(reader.bodyMatches({QStringLiteral("pier")}), QSet<QString>{QStringLiteral("z")});
        QCOMPARE(reader.bodyMatches({QStringLiteral("naive")}), QSet<QString>{}); // e's old body
        QCOMPARE(reader.bodyMatches({QStringLiteral("drop")}), QSet<QString>{});  // c's
        QCOMPARE(reader.stored(QStringLiteral("b"))->tags, QStringLiteral("INBOX PINNED"));
        QVERIFY(!reader.stored(QStringLiteral("c")));
        QVERIFY(!reader.stored(QStringLiteral("f")));

        // And the index answers for every record of the box, as memory does.
        const QList<EmailPtr> emails = box->emails();
        QCOMPARE(emails.size(), 6);
        for (const QString &query : {QStringLiteral("zebra"), QStringLiteral("narwhal"), QStringLiteral("otter"),
                                     QStringLiteral("pier"), QStringLiteral("koln"), QStringLiteral("to:team")}) {
            const auto bodies = m_index->lookup(SearchQuery::parse(query));
            QVERIFY(bodies);
            for (const EmailPtr &email : emails)
                QVERIFY2(answerOf(bodies.get(), email) >= 0, qPrintable(email->id));
            QCOMPARE(matchesOf(query, emails, bodies.get()), matchesOf(query, emails, nullptr));
        }
    }

    // The message list typed into with the index ready: after every step its rows are those of a
    // list built afresh for the query, and those the query matches reading every record in memory.
    void typingWithTheIndexMatchesMemory()
    {
        start();
        runTask(m_hive->saveEmails(addressedFixture()));
        waitCurrent();
        const QList<EmailPtr> emails = runTask(m_hive->loadEmails());
        tovira::email::EmailListModel mailbox;
        mailbox.replaceAll(emails);
        tovira::pages::GroupedEmailModel model;
        model.setSource(&mailbox);
        const QStringList steps{"k", "ko", "kol", "koln", "koln f", "koln fri", "koln", "fri", "friday", "\"friday in\"",
                                "\"friday in k\"", "\"friday\"", "to:team", "to:te", "to:t", "to:walrus", "walrus",
                                "-walrus", "-walrus koln", "zoe", "sam", "sam -koln", "repo", "report quarterly",
                                "in:anywhere walrus", "walrus", "zeppelin", ""};
        for (const QString &step : steps) {
            model.setQuery(step);
            tovira::pages::GroupedEmailModel fresh;
            fresh.setQuery(step);
            fresh.setSource(&mailbox);
            QCOMPARE(idsOf(model), idsOf(fresh));
            QSet<QString> expected = step.isEmpty() ? QSet<QString>() : matchesOf(step, emails, nullptr);
            if (step.isEmpty())
                for (const EmailPtr &email : emails)
                    expected.insert(email->id);
            const QStringList listed = idsOf(model);
            QCOMPARE(QSet<QString>(listed.begin(), listed.end()), expected);
        }
    }

    // Until the index is ready the list searches the fields in memory alone, never reading a body
    // or the recipients from disk; once it is ready the list asks it again by itself.
    void theListSearchesMemoryUntilTheIndexIsReady()
    {
        m_hive = HiveService::forDirectory(dir());
        runTask(m_hive->saveEmails(addressedFixture()));
        const QList<EmailPtr> emails = runTask(m_hive->loadEmails());
        tovira::email::EmailListModel mailbox;
        mailbox.replaceAll(emails);
        tovira::pages::GroupedEmailModel model;
        model.setSource(&mailbox);
        m_index = std::make_unique<SearchIndex>(m_hive->store(), QStringLiteral("emails"));
        QCOMPARE(m_index->state(), SearchIndex::State::Building);

        model.setQuery(QStringLiteral("koln")); // in a subject and a preview; in a body
        QCOMPARE(idsOf(model), QStringList{QStringLiteral("f")});
        model.setQuery(QStringLiteral("to:team"));
        QCOMPARE(model.count(), 0);
        model.setQuery(QStringLiteral("koln"));
        waitReady();
        QTRY_COMPARE(model.count(), 2);
        const QStringList listed = idsOf(model);
        QCOMPARE(QSet<QString>(listed.begin(), listed.end()), (QSet<QString>{QStringLiteral("a"), QStringLiteral("f")}));
        model.setQuery(QStringLiteral("to:team"));
        QCOMPARE(idsOf(model), QStringList{QStringLiteral("b")});
    }

    // A compaction rewrites the box file with the same records: the index stays current across it
    // and is not built again at the next start.
    void aCompactionKeepsTheIndexCurrent()
    {
        start();
        runTask(m_hive->saveEmails(fixture()));
        waitCurrent();
        // Rewritten until the box compacts, and no further: the compaction is the last thing to
        // move the box file.
        auto box = runTask(m_hive->box());
        int writes = 0;
        while (box->compactions() == 0 && writes < 200)
            runTask(m_hive->updateEmailTag(QStringLiteral("a"), {QStringLiteral("INBOX"), QString::number(writes++)}));
        QCOMPARE(box->compactions(), 1);
        box.reset();
        waitCurrent();
        stop();

        start();
        waitReady();
        QCOMPARE(m_index->rebuilds(), 0);
        IndexReader reader;
        reader.open(m_index->path());
        QCOMPARE(reader.stored(QStringLiteral("a"))->tags, QStringLiteral("INBOX %1").arg(writes - 1));
    }

    // An index that fails a read while in use: that search reads memory, and the index is built
    // again and answers after.
    void aFailingReadFallsBackAndRebuilds()
    {
        start();
        const QList<EmailPtr> emails = fixture();
        runTask(m_hive->saveEmails(emails));
        waitCurrent();
        QCOMPARE(m_index->rebuilds(), 1);
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(m_index->path()).constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, "DROP TABLE mail", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);

        const SearchQuery query = SearchQuery::parse(QStringLiteral("koln"));
        QVERIFY(!m_index->lookup(query));
        QVERIFY(!m_index->isReady());
        QCOMPARE(matchesOf(QStringLiteral("koln"), emails, nullptr), (QSet<QString>{QStringLiteral("a"), QStringLiteral("f")}));
        waitReady();
        QCOMPARE(m_index->rebuilds(), 2);
        const auto bodies = m_index->lookup(query);
        QVERIFY(bodies);
        QCOMPARE(matchesOf(QStringLiteral("koln"), emails, bodies.get()), (QSet<QString>{QStringLiteral("a"), QStringLiteral("f")}));
    }

    // Something in the index's place that is not a file: search reads memory, the mailbox works.
    void aFolderInPlaceOfTheFileTurnsTheIndexOff()
    {
        QVERIFY(QDir(dir()).mkpath(indexPath(dir())));
        start();
        QTRY_COMPARE(m_index->state(), SearchIndex::State::Off);
        runTask(m_hive->saveEmails(fixture()));
        QCOMPARE(runTask(m_hive->loadEmails()).size(), 6);
        QVERIFY(!m_index->lookup(SearchQuery::parse(QStringLiteral("koln"))));
        QVERIFY(QFileInfo(indexPath(dir())).isDir());
    }

    // The search field says "memory only" while the index is built, and stops once it is ready.
    void searchSaysMemoryOnlyWhileBuilding()
    {
        auto &search = tovira::pages::MailSearch::instance();
        QSignalSpy changes(&search, &tovira::pages::MailSearch::indexingChanged);
        QVERIFY(!search.indexing());
        m_hive = HiveService::forDirectory(dir());
        runTask(m_hive->saveEmails(fixture()));
        m_index = std::make_unique<SearchIndex>(m_hive->store(), QStringLiteral("emails"));
        QVERIFY(search.indexing());
        QVERIFY(!tovira::pages::MailSearch::bodyLookup(SearchQuery::parse(QStringLiteral("koln"))));
        waitReady();
        QVERIFY(!search.indexing());
        QCOMPARE(changes.size(), 2);
        QVERIFY(tovira::pages::MailSearch::bodyLookup(SearchQuery::parse(QStringLiteral("koln"))));
        m_index.reset();
        QVERIFY(!search.indexing());
    }
};

QTEST_GUILESS_MAIN(TestSearchIndex)
#include "tst_search_index.moc"
