// Benchmarks of the local mail store, each reported as a ratio to a baseline measured in
// the same run:
//
//  - opening and decoding a box of N realistic records (default 100,000), against reading the same
//    file and computing its CRC (the floor), and against loading the same records from SQLite (one
//    table, one column per field, SELECT *);
//  - peak resident memory after opening, as a multiple of the file size (measured in a child process
//    that does nothing else);
//  - the latency of one pinEmail (a single-record write), and a 1,000-record saveEmails, against
//    appending the same frames with plain write() calls and against SQLite;
//  - compaction of a box with 50 % superseded frames, against copying the same bytes.
//
// Environment: TOVIRA_BENCH_DIR (data directory; the generated box and database are kept there and
// reused while the generator is unchanged), TOVIRA_BENCH_RECORDS (default 100000).

#include "common/MailRecords.h"
#include "domain/email/Email.h"
#include "store/AttachmentAdapter.h"
#include "store/BoxStore.h"
#include "store/EmailAdapter.h"
#include "store/EmailBox.h"
#include "store/FrameCodec.h"
#include "store/HiveService.h"
#include "store/RunTask.h"
#include "store/TypeRegistry.h"
#include "utils/HeapGrowth.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

using namespace tovira;
using email::Attachment;
using email::Email;
using email::EmailPtr;
using store::BoxValue;

namespace {

// Part of the stamp beside the generated data. Raise it when the generator's records change, or
// later runs go on reusing the old files.
constexpr int GeneratorVersion = 5;
constexpr int WriteBoxRecords = 10000; // the box the write benchmarks change (a fresh copy each time)
constexpr int CompactionRecords = 20000;

// An unset variable and one that is not a number both read as 0, so these and negative values all
// give the default.
int recordCount()
{
    const int n = qEnvironmentVariableIntValue("TOVIRA_BENCH_RECORDS");
    return n > 0 ? n : 100000;
}

// A relative directory, the default included, is resolved against the working directory.
QString dataDir()
{
    const QString dir = qEnvironmentVariable("TOVIRA_BENCH_DIR");
    return QDir(dir.isEmpty() ? QStringLiteral("bench-data") : dir).absolutePath();
}

// ------------------------------------------------------------------------------------ the records

using bench::Generator;

// An email carries attachments, so both adapters are registered before the store is handed out to
// open a box.
std::shared_ptr<store::BoxStore> mailStore(const QString &dir)
{
    auto s = store::BoxStore::create(dir);
    s->registerAdapter(std::make_shared<store::EmailAdapter>());
    s->registerAdapter(std::make_shared<store::AttachmentAdapter>());
    return s;
}

// ------------------------------------------------------------------------------------------ SQLite

void check(int rc, sqlite3 *db, const char *what)
{
    // A step reports success as ROW or DONE, other calls as OK, so one test serves them all. Any
    // other code ends the process, which lets callers go on without testing results themselves.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s: %s\n", what, db ? sqlite3_errmsg(db) : "");
        std::exit(1);
    }
}

void exec(sqlite3 *db, const char *sql)
{
    check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql);
}

// The column order is shared by four places: this table, the placeholders of insertRow, the calls
// in bindEmail and the column numbers in loadFromSqlite. A column added or moved here must change
// in all of them. Example: tags is the 17th column, bound as 17 and read back as 16.
const char *const createTable =
    "CREATE TABLE emails (id TEXT PRIMARY KEY, email_preview TEXT, subject TEXT, delivered_to TEXT, reply_to TEXT, "
    "received_from TEXT, received_date TEXT, google_labels TEXT, text_data TEXT, user TEXT, cc TEXT, bcc TEXT, "
    "attachments TEXT, provider TEXT, sender_name TEXT, text_html TEXT, tags TEXT, provider_email_id TEXT, "
    "thread_id TEXT, reply TEXT)";
const char *const insertRow = "INSERT INTO emails VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

// A replied-to message in short form: its other fields are not stored. The body text is carried as
// Base64 of its UTF-8 bytes.
QJsonObject emailJson(const Email &e)
{
    QJsonArray attachments;
    for (const Attachment &a : e.attachments())
        attachments.append(a.toJson());
    return QJsonObject{{QStringLiteral("_id"), e.id}, {QStringLiteral("subject"), e.subject()},
                       {QStringLiteral("text_data"), QString::fromLatin1(e.textData().toUtf8().toBase64())},
                       {QStringLiteral("tags"), QJsonArray::fromStringList(e.tags)}, {QStringLiteral("attachments"), attachments}};
}

// One column per field: texts as they are; the two text lists joined by newlines; attachments and a
// replied-to message as JSON; a reply id as itself.
void bindEmail(sqlite3_stmt *statement, const Email &e)
{
    // Incremented before each use, because SQLite counts parameters from 1, while result columns
    // count from 0.
    int column = 0;
    auto text = [&](const QString &value) {
        const QByteArray utf8 = value.toUtf8();
        // The UTF-8 bytes die when the lambda returns, before the statement is stepped, so SQLite
        // is told to make its own copy.
        sqlite3_bind_text(statement, ++column, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    };
    text(e.id);
    text(e.emailPreview());
    text(e.subject());
    text(e.deliveredTo());
    text(e.replyTo());
    text(e.receivedFrom);
    text(e.receivedDate());
    text(e.googleLabels().join(QLatin1Char('\n')));
    text(e.textData());
    text(e.user);
    text(e.cc());
    text(e.bcc());
    // No attachments are stored as an empty text rather than "[]", so the loader can tell from the
    // length alone that there is no JSON to parse.
    if (e.attachments().isEmpty()) {
        text(QString());
    } else {
        QJsonArray attachments;
        for (const Attachment &a : e.attachments())
            attachments.append(a.toJson());
        text(QString::fromUtf8(QJsonDocument(attachments).toJson(QJsonDocument::Compact)));
    }
    text(e.provider());
    text(e.senderName);
    text(e.textHtml());
    text(e.tags.join(QLatin1Char('\n')));
    text(e.providerEmailId());
    text(e.threadId());
    // Three outcomes: an id as plain text, a message as JSON, and NULL for neither. The loader
    // tells them apart by the NULL type and by the first character.
    const email::Reply reply = e.reply();
    if (const QString *id = std::get_if<QString>(&reply))
        text(*id);
    else if (const EmailPtr *replied = std::get_if<EmailPtr>(&reply); replied && *replied)
        text(QString::fromUtf8(QJsonDocument(emailJson(**replied)).toJson(QJsonDocument::Compact)));
    else
        sqlite3_bind_null(statement, ++column);
}

QString columnText(sqlite3_stmt *statement, int column)
{
    // The text is fetched before its length is asked for: the fetch settles the encoding, and the
    // byte count then refers to that UTF-8 form.
    const char *data = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(statement, column));
}

QStringList columnList(sqlite3_stmt *statement, int column)
{
    const QString joined = columnText(statement, column);
    // Splitting an empty string would give a list with one empty entry, not an empty list.
    return joined.isEmpty() ? QStringList() : joined.split(QLatin1Char('\n'));
}

QList<EmailPtr> loadFromSqlite(const QString &path)
{
    sqlite3 *db = nullptr;
    check(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
    sqlite3_stmt *statement = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT * FROM emails", -1, &statement, nullptr), db, "select");
    QList<EmailPtr> emails;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        auto e = std::make_shared<Email>();
        // The details are gathered in a struct of their own and handed to the message in one move
        // at the end of the row.
        email::EmailDetails d;
        e->id = columnText(statement, 0);
        e->setEmailPreview(columnText(statement, 1));
        e->setSubject(columnText(statement, 2));
        d.deliveredTo = columnText(statement, 3);
        d.replyTo = columnText(statement, 4);
        e->receivedFrom = columnText(statement, 5);
        e->setReceivedDate(columnText(statement, 6));
        d.googleLabels = columnList(statement, 7);
        d.textData = columnText(statement, 8);
        e->user = columnText(statement, 9);
        d.cc = columnText(statement, 10);
        d.bcc = columnText(statement, 11);
        if (sqlite3_column_bytes(statement, 12) > 0) {
            const QByteArray json(reinterpret_cast<const char *>(sqlite3_column_text(statement, 12)), sqlite3_column_bytes(statement, 12));
            for (const QJsonValue &a : QJsonDocument::fromJson(json).array())
                d.attachments.append(Attachment::fromJson(a.toObject()));
        }
        d.provider = columnText(statement, 13);
        e->senderName = columnText(statement, 14);
        d.textHtml = columnText(statement, 15);
        e->tags = columnList(statement, 16);
        d.providerEmailId = columnText(statement, 17);
        d.threadId = columnText(statement, 18);
        if (sqlite3_column_type(statement, 19) != SQLITE_NULL) {
            const QString reply = columnText(statement, 19);
            // A JSON object starts with a brace, so an id must not start with one, or it would be
            // parsed as a message.
            if (reply.startsWith(QLatin1Char('{')))
                d.reply = Email::fromJson(QJsonDocument::fromJson(reply.toUtf8()).object());
            else
                d.reply = reply;
        }
        e->setDetails(std::move(d));
        emails.append(std::move(e));
    }
    // The statement goes first; SQLite refuses to close a connection that still has one open.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return emails;
}

void writeSqlite(const QString &path, int count, quint32 seed)
{
    QFile::remove(path);
    sqlite3 *db = nullptr;
    check(sqlite3_open(QFile::encodeName(path).constData(), &db), db, "create");
    // Pages that fit the rows (a message is a few KB): with the default 4 KB pages most rows spill
    // into overflow chains, which is not how a user of SQLite would store mail.
    exec(db, "PRAGMA page_size=65536");
    exec(db, createTable);
    // One transaction for all rows; otherwise each INSERT would be a commit of its own and
    // generating the data would take far longer.
    exec(db, "BEGIN");
    sqlite3_stmt *statement = nullptr;
    check(sqlite3_prepare_v2(db, insertRow, -1, &statement, nullptr), db, "insert");
    // The same seed and index order as in writeBox give both stores the same records, which makes
    // the comparison fair.
    Generator generator(seed);
    for (int i = 0; i < count; ++i) {
        bindEmail(statement, *generator.email(i));
        check(sqlite3_step(statement), db, "insert row");
        // Makes the statement ready for the next row. Old bindings need no clearing, since
        // bindEmail sets each of the columns again.
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    exec(db, "COMMIT");
    sqlite3_close(db);
}

void writeBox(const QString &dir, int count, quint32 seed)
{
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    auto store = mailStore(dir);
    // The box called "emails" is kept in the file emails.box, the name the paths in prepareData
    // rely on.
    auto box = store::runTask(store->openBox(QStringLiteral("emails")));
    Generator generator(seed);
    // Written in batches of 1,000, so that no more than that many records wait in memory for a
    // write: a count of 2,500 gives batches of 1,000, 1,000 and 500.
    for (int first = 0; first < count; first += 1000) {
        std::vector<std::pair<store::BoxKey, BoxValue>> batch;
        for (int i = first; i < std::min(count, first + 1000); ++i) {
            EmailPtr e = generator.email(i);
            batch.emplace_back(e->id, BoxValue::record(e));
        }
        store::runTask(box->putAll(std::move(batch)));
    }
    // Waits for the close, so the file is complete before anyone copies or opens it.
    store::runTask(box->close());
}

// Every record written twice (the second time pinned): half of the frames are superseded. Written
// frame by frame, not through a box, whose compaction rule would compact it on the way.
void writeHalfSupersededBox(const QString &dir, int count, quint32 seed)
{
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    QFile file(dir + QStringLiteral("/emails.box"));
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
    const store::TypeRegistry registry = store::TypeRegistry::mailRecords();
    for (int version = 0; version < 2; ++version) {
        // A new generator with the same seed for each pass repeats the same ids, and so the second
        // pass supersedes the frames of the first.
        Generator generator(seed);
        for (int i = 0; i < count; ++i) {
            EmailPtr e = generator.email(i);
            if (version > 0)
                e->tags.append(QStringLiteral("PINNED"));
            QByteArray frame;
            const BoxValue value = BoxValue::record(e);
            // The file is nothing but frames one after another, so appending encoded frames makes
            // a box that openBox can read.
            store::appendFrame(frame, e->id, &value, registry);
            file.write(frame);
        }
    }
}

void copyFile(const QString &from, const QString &to)
{
    // QFile::copy does not overwrite an existing file, so the target is removed first.
    QFile::remove(to);
    if (!QFile::copy(from, to)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(from));
        std::exit(1);
    }
}

// ------------------------------------------------------------------------------ the data, prepared

struct Data
{
    QString dir;
    int records = 0;
    QString readBox;      // N records: the open and memory benchmarks only read it
    QString sqlite;       // the same N records
    QString writeBox;     // 10,000 records, copied before each write benchmark
    QString writeSqlite;  // the same 10,000 records
    QString compactBox;   // 20,000 records written twice: 50 % superseded
};

// The one set of paths of the process. prepareData fills it in the parent, main fills the part a
// child needs; nothing may read it earlier.
Data &data()
{
    static Data d;
    return d;
}

void prepareData()
{
    Data &d = data();
    d.dir = dataDir();
    d.records = recordCount();
    d.readBox = d.dir + QStringLiteral("/read/emails.box");
    d.sqlite = d.dir + QStringLiteral("/read.sqlite");
    d.writeBox = d.dir + QStringLiteral("/write/emails.box");
    d.writeSqlite = d.dir + QStringLiteral("/write.sqlite");
    d.compactBox = d.dir + QStringLiteral("/compact/emails.box");
    // Generator version and record count, such as "5 100000": a change of either makes the next
    // run generate the data again.
    const QByteArray stamp = QByteArray::number(GeneratorVersion) + ' ' + QByteArray::number(d.records);
    QFile stampFile(d.dir + QStringLiteral("/STAMP"));
    if (stampFile.open(QIODevice::ReadOnly) && stampFile.readAll() == stamp && QFileInfo::exists(d.readBox)
        && QFileInfo::exists(d.sqlite) && QFileInfo::exists(d.writeBox) && QFileInfo::exists(d.compactBox)) {
        std::printf("bench: reusing the data in %s\n", qPrintable(d.dir));
        return;
    }
    stampFile.close();
    // The whole directory is removed, not just the known files, so TOVIRA_BENCH_DIR must name a
    // directory that holds nothing else.
    QDir(d.dir).removeRecursively();
    QDir().mkpath(d.dir);
    QElapsedTimer clock;
    clock.start();
    std::printf("bench: generating %d records in %s ...\n", d.records, qPrintable(d.dir));
    std::fflush(stdout);
    writeBox(QFileInfo(d.readBox).path(), d.records, 1);
    writeSqlite(d.sqlite, d.records, 1);
    // Seed 2 is used again by the pin and the SQLite update benchmarks to name records that exist
    // in these files. Change it there as well.
    writeBox(QFileInfo(d.writeBox).path(), WriteBoxRecords, 2);
    writeSqlite(d.writeSqlite, WriteBoxRecords, 2);
    writeHalfSupersededBox(QFileInfo(d.compactBox).path(), CompactionRecords, 3);
    std::printf("bench: generated in %.1f s\n", clock.elapsed() / 1000.0);
    // Written last, so a run that is interrupted while generating leaves no stamp and the next one
    // starts afresh.
    QFile out(d.dir + QStringLiteral("/STAMP"));
    if (out.open(QIODevice::WriteOnly))
        out.write(stamp);
}

// ------------------------------------------------------------------------------------- the results

std::map<std::string, double> &best()
{
    static std::map<std::string, double> results;
    return results;
}

// Keeps the smallest time per name over all repetitions, the one least disturbed by other load.
// The names are the keys printSummary looks up.
void record(const std::string &name, double seconds)
{
    auto it = best().find(name);
    if (it == best().end() || seconds < it->second)
        best()[name] = seconds;
}

double seconds(const QElapsedTimer &clock)
{
    return clock.nsecsElapsed() / 1e9;
}

// CPU time of the whole process (all threads), for figures that other load on the machine distorts
// less than wall time.
double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

// ------------------------------------------------------------------------------ open and decode
//
// Each of these runs in a fresh child process, as the program opens its box once at start: a child
// does one load, times it itself (wall and CPU time), notes its resident memory, and reports.

struct Measured
{
    double wall = 0, cpu = 0;
    // Resident memory before the load and the highest reached by its end, both in units of 1024
    // bytes.
    qint64 beforeKb = 0, peakKb = 0, records = 0;
    double user = 0, system = 0; // CPU time in user space, and in the kernel (mostly zeroing fresh pages)
};

std::pair<double, double> userAndSystemSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Whole seconds plus microseconds: 1 s and 250,000 µs give 1.25.
    return {usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6, usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6};
}

// The field name includes its colon. From a line such as "VmHWM: 51200 kB" the rest is trimmed,
// cut at the space, and gives 51200. The result is -1 when the file or the field is missing.
qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// In the child: one load of the kind asked for.
int runChild(const QByteArray &what)
{
    // Read before the clock starts, so that going through the status file is not part of the
    // measured load.
    const qint64 before = statusKb("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    const double cpu = cpuSeconds();
    const auto [user0, system0] = userAndSystemSeconds();
    qint64 records = 0;
    // Declared outside the branches so that the loaded records live until the figures are taken.
    // Inside a branch they would be freed first, and the teardown would count as loading time.
    std::shared_ptr<store::EmailBox> box;
    QList<EmailPtr> emails;
    if (what == "floor") {
        const int fd = ::open(QFile::encodeName(data().readBox).constData(), O_RDONLY);
        // Read in blocks of 4 MiB, so the floor never holds the whole file in memory.
        std::vector<char> buffer(4 << 20);
        uLong crc = crc32(0, Z_NULL, 0);
        ssize_t n;
        while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
            crc = crc32(crc, reinterpret_cast<const Bytef *>(buffer.data()), uInt(n));
        ::close(fd);
        // Keeps the compiler from dropping the checksum, whose value is not used otherwise.
        benchmark::DoNotOptimize(crc);
    } else if (what == "box") {
        auto store = mailStore(QFileInfo(data().readBox).path());
        box = store::runTask(store->openBox(QStringLiteral("emails")));
        records = box->size();
    } else {
        // Any kind other than "floor" and "box" ends up here, so a new kind needs a branch of its
        // own above.
        emails = loadFromSqlite(data().sqlite);
        records = emails.size();
    }
    const double wall = seconds(clock);
    const double used = cpuSeconds() - cpu;
    const auto [user1, system1] = userAndSystemSeconds();
    // Seven fields separated by single spaces. measureInChild reads them by position and checks
    // their number, so both must change together.
    std::printf("%.9f %.9f %lld %lld %lld %.6f %.6f\n", wall, used, before, statusKb("VmHWM:"), records, user1 - user0,
                system1 - system0);
    std::fflush(stdout);
    std::_Exit(0); // as the program ends: nothing torn down
}

// `hugePages`: the child's malloc asks for transparent huge pages (glibc.malloc.hugetlb=1), so a
// page fault maps 2 MB instead of 4 KB. Faults of fresh memory dominate building the records, and
// their cost varies widely between machines (see bench/RESULTS.md); both figures are reported.
Measured measureInChild(const char *what, bool hugePages)
{
    QProcess child;
    // Starts from the parent's environment, so the child sees the same data directory and record
    // count.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (hugePages)
        environment.insert(QStringLiteral("GLIBC_TUNABLES"), QStringLiteral("glibc.malloc.hugetlb=1"));
    else
        environment.remove(QStringLiteral("GLIBC_TUNABLES"));
    child.setProcessEnvironment(environment);
    // The child is this same program; main recognises the flag and goes straight to runChild.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), QString::fromLatin1(what)});
    // Waits up to ten minutes (600,000 ms) for the load to finish.
    child.waitForFinished(600000);
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    Measured m;
    if (fields.size() == 7)
        m = {fields[0].toDouble(), fields[1].toDouble(), fields[2].toLongLong(), fields[3].toLongLong(),
             fields[4].toLongLong(), fields[5].toDouble(), fields[6].toDouble()};
    else
        std::fprintf(stderr, "bench: the %s child failed: %s\n", what, child.readAllStandardError().constData());
    return m;
}

// Holds complete measurements, while best() holds single times. The memory figures of one entry
// therefore belong to the same run.
std::map<std::string, Measured> &bestMeasured()
{
    static std::map<std::string, Measured> results;
    return results;
}

void runLoad(benchmark::State &state, const char *kind)
{
    const bool hugePages = state.range(0) != 0;
    // Builds keys such as "box-4K", to which "-cpu", "-user" and "-system" are added below.
    // printSummary puts together the same names.
    const std::string what = std::string(kind) + (hugePages ? "-2M" : "-4K");
    for (auto _ : state) {
        const Measured m = measureInChild(kind, hugePages);
        // Reports the time the child took itself; the parent's own clock would include starting
        // and ending the process. This needs UseManualTime in the registration.
        state.SetIterationTime(m.wall);
        record(what, m.wall);
        record(what + "-cpu", m.cpu);
        record(what + "-user", m.user);
        record(what + "-system", m.system);
        Measured &kept = bestMeasured()[what];
        // Chosen by lowest peak memory, not by time. A peak of 0 marks an entry that was only just
        // created.
        if (kept.peakKb == 0 || m.peakKb < kept.peakKb)
            kept = m;
        // The floor decodes nothing and reports 0 records, so it gets no such counter.
        if (m.records)
            state.counters["records"] = double(m.records);
        state.counters["peak_MB"] = m.peakKb / 1024.0;
    }
}

void BM_Floor_ReadAndCrc(benchmark::State &state)
{
    runLoad(state, "floor");
}

void BM_Box_OpenAndDecode(benchmark::State &state)
{
    runLoad(state, "box");
}

void BM_Sqlite_SelectAll(benchmark::State &state)
{
    runLoad(state, "sqlite");
}

// ----------------------------------------------------------------------------------------- writes

// A fresh copy of the 10,000-record write box, opened through HiveService.
std::unique_ptr<system::HiveService> freshWriteBox()
{
    const QString dir = data().dir + QStringLiteral("/scratch");
    // Writes change the box, so each use starts from an empty directory and a new copy; the
    // original stays as generated.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    copyFile(data().writeBox, dir + QStringLiteral("/emails.box"));
    auto hive = system::HiveService::forDirectory(dir);
    // Waits until the box is open, so that loading its records does not fall into the first timed
    // call.
    store::runTask(hive->box());
    return hive;
}

QString freshWriteSqlite()
{
    const QString path = data().dir + QStringLiteral("/scratch.sqlite");
    // The write-ahead log and its index belong to the previous scratch database. Left in place,
    // they could be taken for those of the new copy.
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    copyFile(data().writeSqlite, path);
    return path;
}

sqlite3 *openForWriting(const QString &path)
{
    sqlite3 *db = nullptr;
    check(sqlite3_open(QFile::encodeName(path).constData(), &db), db, "open");
    // The usual settings of an application database: write-ahead log, no sync on every commit (the
    // box does not sync its appends either).
    exec(db, "PRAGMA journal_mode=WAL");
    // Set for this connection only, so it is repeated for every database opened for writing.
    exec(db, "PRAGMA synchronous=NORMAL");
    return db;
}

void BM_Box_Pin(benchmark::State &state)
{
    auto hive = freshWriteBox();
    // The seed the write box was generated with, so the ids name records that are in it.
    Generator generator(2);
    int k = 0;
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        // Pins and unpins one record before going on to the next: k = 0 pins record 0, k = 1
        // unpins it, k = 2 pins record 1. Each record is thus left unpinned again.
        const QString id = generator.id((k / 2) % WriteBoxRecords);
        if (k % 2 == 0)
            store::runTask(hive->pinEmail(id));
        else
            store::runTask(hive->unpinEmail(id));
        ++k;
    }
    // The mean over all calls of the repetition, not the fastest single call; record() then keeps
    // the best mean.
    record("pin", seconds(clock) / k);
    store::runTask(hive->close());
}

// The same frames written with one plain write() each: the least a single-record write can cost.
void BM_Floor_AppendFrame(benchmark::State &state)
{
    const QString path = data().dir + QStringLiteral("/scratch-append.bin");
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    Generator generator(2);
    const store::TypeRegistry registry = store::TypeRegistry::mailRecords();
    std::vector<QByteArray> frames;
    // The frames are built before the clock starts, so the loop times the writes alone. The 64
    // frames are used in turn, and the 65th write starts again with the first.
    for (int i = 0; i < 64; ++i) {
        QByteArray frame;
        const EmailPtr e = generator.email(i);
        const BoxValue value = BoxValue::record(e);
        store::appendFrame(frame, e->id, &value, registry);
        frames.push_back(frame);
    }
    int k = 0;
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        const QByteArray &frame = frames[k++ % frames.size()];
        // A short write counts as a failure too, since it would make the floor look cheaper than
        // it is.
        if (::write(fd, frame.constData(), frame.size()) != frame.size())
            state.SkipWithError("write failed");
    }
    record("append", seconds(clock) / k);
    ::close(fd);
    QFile::remove(path);
}

void BM_Sqlite_UpdateTags(benchmark::State &state)
{
    sqlite3 *db = openForWriting(freshWriteSqlite());
    sqlite3_stmt *statement = nullptr;
    check(sqlite3_prepare_v2(db, "UPDATE emails SET tags=? WHERE id=?", -1, &statement, nullptr), db, "update");
    Generator generator(2);
    int k = 0;
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        const QByteArray id = generator.id((k / 2) % WriteBoxRecords).toUtf8();
        // Mirrors the pin benchmark: even calls add the tag and odd ones take it away. The tags
        // are joined by a newline, as bindEmail stores them.
        const QByteArray tags = k % 2 == 0 ? QByteArray("INBOX\nPINNED") : QByteArray("INBOX");
        sqlite3_bind_text(statement, 1, tags.constData(), int(tags.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 2, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        // No transaction is open, so each update commits on its own, like a single pinEmail.
        check(sqlite3_step(statement), db, "update row");
        sqlite3_reset(statement);
        ++k;
    }
    record("sqlite-update", seconds(clock) / k);
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

QList<EmailPtr> newRecords(int count)
{
    // The indexes start at 10,000 + 1,000,000 = 1,010,000, well beyond the 0 to 9,999 of the write
    // box, so the saves add records instead of replacing some, and the INSERTs do not repeat those
    // primary keys.
    Generator generator(7);
    QList<EmailPtr> emails;
    for (int i = 0; i < count; ++i)
        emails.append(generator.email(WriteBoxRecords + 1000000 + i));
    return emails;
}

void BM_Box_SaveEmails1000(benchmark::State &state)
{
    for (auto _ : state) {
        // Copying and opening the box and generating the records are kept out of the library's
        // figure.
        state.PauseTiming();
        auto hive = freshWriteBox();
        const QList<EmailPtr> emails = newRecords(1000);
        state.ResumeTiming();
        // A clock of its own, started after the preparation, gives the figure for the summary; the
        // library's timer feeds only the library's report.
        QElapsedTimer clock;
        clock.start();
        store::runTask(hive->saveEmails(emails));
        record("save", seconds(clock));
        state.PauseTiming();
        store::runTask(hive->close());
        state.ResumeTiming();
    }
}

void BM_Floor_Append1000(benchmark::State &state)
{
    const store::TypeRegistry registry = store::TypeRegistry::mailRecords();
    const QList<EmailPtr> emails = newRecords(1000);
    const QString path = data().dir + QStringLiteral("/scratch-append.bin");
    for (auto _ : state) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
        // Started after the file is open, so only encoding and writing are counted.
        QElapsedTimer clock;
        clock.start();
        // Encoding included: the bytes of each record, built and written, one write() each.
        for (const EmailPtr &e : emails) {
            QByteArray frame;
            const BoxValue value = BoxValue::record(e);
            store::appendFrame(frame, e->id, &value, registry);
            if (::write(fd, frame.constData(), frame.size()) != frame.size())
                state.SkipWithError("write failed");
        }
        record("append1000", seconds(clock));
        ::close(fd);
    }
    QFile::remove(path);
}

void BM_Sqlite_Insert1000(benchmark::State &state)
{
    const QList<EmailPtr> emails = newRecords(1000);
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3 *db = openForWriting(freshWriteSqlite());
        state.ResumeTiming();
        QElapsedTimer clock;
        // Covers preparing the statement, binding, inserting and the commit: all that one batch
        // costs an application whose connection is already open.
        clock.start();
        exec(db, "BEGIN");
        sqlite3_stmt *statement = nullptr;
        check(sqlite3_prepare_v2(db, insertRow, -1, &statement, nullptr), db, "insert");
        for (const EmailPtr &e : emails) {
            bindEmail(statement, *e);
            check(sqlite3_step(statement), db, "insert row");
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
        // Inside the measured span, because the batch is not stored before it commits.
        exec(db, "COMMIT");
        record("sqlite-insert1000", seconds(clock));
        sqlite3_close(db);
    }
}

// ------------------------------------------------------------------------------------- compaction

void BM_Box_Compact(benchmark::State &state)
{
    const QString dir = data().dir + QStringLiteral("/scratch-compact");
    for (auto _ : state) {
        state.PauseTiming();
        // Compaction removes the superseded frames, so a box can be measured once only; each pass
        // begins with a new copy of the original.
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        copyFile(data().compactBox, dir + QStringLiteral("/emails.box"));
        auto store = mailStore(dir);
        // Opening, with the decoding it brings, is finished before the clock starts, so only the
        // compaction is measured.
        auto box = store::runTask(store->openBox(QStringLiteral("emails")));
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        store::runTask(box->compact());
        record("compact", seconds(clock));
        state.PauseTiming();
        state.counters["MB_before"] = double(QFileInfo(data().compactBox).size()) / 1e6;
        // After compaction the write position is the end of the live frames and serves as the new
        // size.
        state.counters["MB_after"] = double(box->writePosition()) / 1e6;
        store::runTask(box->close());
        state.ResumeTiming();
    }
    QDir(dir).removeRecursively();
}

// Copying the same number of bytes (the live half) in 64000-byte blocks, flushed to disk.
void BM_Floor_CopyLiveBytes(benchmark::State &state)
{
    const QString target = data().dir + QStringLiteral("/scratch-copy.bin");
    // Each record was written twice, so half of the file stands for the live bytes.
    const qint64 live = QFileInfo(data().compactBox).size() / 2;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const int in = ::open(QFile::encodeName(data().compactBox).constData(), O_RDONLY);
        const int out = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char> buffer(64000);
        qint64 copied = 0;
        while (copied < live) {
            // The last read is cut to what is left: 150,000 live bytes are copied as 64,000,
            // 64,000 and 22,000.
            const ssize_t n = ::read(in, buffer.data(), size_t(std::min<qint64>(64000, live - copied)));
            if (n <= 0 || ::write(out, buffer.data(), size_t(n)) != n)
                break;
            copied += n;
        }
        ::fsync(out);
        ::close(out);
        ::close(in);
        // The flush to disk and both closes come before this, so they are part of the copying
        // time.
        record("copy", seconds(clock));
    }
    QFile::remove(target);
}

// ------------------------------------------------------------------------------------- the summary

void printSummary()
{
    const auto &r = best();
    // A benchmark may have been left out by a filter on the command line, so each line is printed
    // only when its figures exist.
    auto has = [&](const char *name) { return r.count(name) > 0; };
    // Megabytes of 1,000,000 bytes here, while the memory figures below divide by 1024.
    const double fileMb = double(QFileInfo(data().readBox).size()) / 1e6;
    std::printf("\n== Local mail store: %d records, box file %.1f MB (%s) ==\n", data().records, fileMb, qPrintable(data().readBox));
    for (const char *pages : {"-4K", "-2M"}) {
        const std::string box = std::string("box") + pages, floor = std::string("floor") + pages, sqlite = std::string("sqlite") + pages;
        // Without a box figure for this page size there is nothing to compare, so the whole
        // section is skipped.
        if (!r.count(box))
            continue;
        std::printf("%s\n", std::string(pages) == "-4K" ? "-- fresh process, default 4 KB pages: as the program runs --" : "-- fresh process, transparent huge pages for malloc (glibc.malloc.hugetlb=1): a mode the program does not run in --");
        if (r.count(floor))
            std::printf("open and decode      %8.1f ms   %5.2fx the floor (read + CRC-32: %.1f ms, %.0f MB/s)   goal <= 3x\n",
                        r.at(box) * 1e3, r.at(box) / r.at(floor), r.at(floor) * 1e3, fileMb / r.at(floor));
        if (r.count(sqlite))
            std::printf("                                 %5.2fx faster than SQLite SELECT * (%.1f ms)            goal >= 2x\n",
                        r.at(sqlite) / r.at(box), r.at(sqlite) * 1e3);
        if (r.count(box + "-cpu") && r.count(floor + "-cpu") && r.count(sqlite + "-cpu"))
            std::printf("  in CPU time: open %.1f ms = %.2fx the floor's %.1f ms; SQLite %.1f ms = %.2fx the box's\n",
                        r.at(box + "-cpu") * 1e3, r.at(box + "-cpu") / r.at(floor + "-cpu"), r.at(floor + "-cpu") * 1e3,
                        r.at(sqlite + "-cpu") * 1e3, r.at(sqlite + "-cpu") / r.at(box + "-cpu"));
        if (r.count(box + "-user") && r.count(floor + "-user") && r.count(sqlite + "-user"))
            std::printf("  user-space CPU (the decoder's own work): open %.1f ms = %.2fx the floor's %.1f ms; SQLite %.1f ms = %.2fx the box's;"
                        " kernel CPU: open %.1f ms, SQLite %.1f ms\n",
                        r.at(box + "-user") * 1e3, r.at(box + "-user") / r.at(floor + "-user"), r.at(floor + "-user") * 1e3,
                        r.at(sqlite + "-user") * 1e3, r.at(sqlite + "-user") / r.at(box + "-user"), r.at(box + "-system") * 1e3,
                        r.at(sqlite + "-system") * 1e3);
        if (bestMeasured().count(box)) {
            const Measured &m = bestMeasured().at(box);
            // The memory figures count units of 1024 bytes, so the file size is converted before
            // the two are divided: 200 MB become 195,312.5, and a peak of 390,625 is then 2.00
            // times the file.
            const double fileKb = fileMb * 1e6 / 1024.0;
            std::printf("peak resident memory %8.1f MB   %5.2fx the file size (%.1f MB before opening)   goal <= 2.5x\n",
                        m.peakKb / 1024.0, m.peakKb / fileKb, m.beforeKb / 1024.0);
            if (bestMeasured().count(sqlite))
                std::printf("                                 SQLite load of the same records: %.1f MB peak, %.2fx the box file\n",
                            bestMeasured().at(sqlite).peakKb / 1024.0, bestMeasured().at(sqlite).peakKb / fileKb);
        }
    }
    std::printf("-- in this process --\n");
    if (has("pin") && has("append"))
        std::printf("pinEmail             %8.1f us   %5.2fx a plain write() of a frame (%.1f us)", r.at("pin") * 1e6,
                    r.at("pin") / r.at("append"), r.at("append") * 1e6);
    // Continues the line begun above, which has no line break yet; the break follows once both
    // parts had their turn.
    if (has("pin") && has("sqlite-update"))
        std::printf("; SQLite UPDATE (WAL): %.1f us, %.2fx the box", r.at("sqlite-update") * 1e6, r.at("sqlite-update") / r.at("pin"));
    if (has("pin"))
        std::printf("\n");
    if (has("save") && has("append1000"))
        std::printf("saveEmails(1000)     %8.1f ms   %5.2fx encoding and writing the frames (%.1f ms)", r.at("save") * 1e3,
                    r.at("save") / r.at("append1000"), r.at("append1000") * 1e3);
    if (has("save") && has("sqlite-insert1000"))
        std::printf("; SQLite 1000 INSERTs in one transaction: %.1f ms, %.2fx the box", r.at("sqlite-insert1000") * 1e3,
                    r.at("sqlite-insert1000") / r.at("save"));
    if (has("save"))
        std::printf("\n");
    // The second size printed is half of the first, worked out from the file and not measured; the
    // measured one is the MB_after counter of the benchmark.
    if (has("compact") && has("copy"))
        std::printf("compaction           %8.1f ms   %5.2fx copying the live bytes (%.1f ms); %d records written twice, %.1f MB -> %.1f MB\n",
                    r.at("compact") * 1e3, r.at("compact") / r.at("copy"), r.at("copy") * 1e3, CompactionRecords,
                    QFileInfo(data().compactBox).size() / 1e6, QFileInfo(data().compactBox).size() / 2e6);
}

} // namespace

// Argument: 0 for 4 KB pages, 1 for transparent huge pages in the child.
BENCHMARK(BM_Floor_ReadAndCrc)->ArgName("huge_pages")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);
// One iteration starts one child, so three repetitions give three fresh processes for each page
// setting, and the summary uses the best of them.
BENCHMARK(BM_Box_OpenAndDecode)->ArgName("huge_pages")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Sqlite_SelectAll)->ArgName("huge_pages")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);
// A single write is too short to time alone, so 1,000 of them make up one repetition.
BENCHMARK(BM_Box_Pin)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(1000)->Repetitions(3);
BENCHMARK(BM_Floor_AppendFrame)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(1000)->Repetitions(3);
BENCHMARK(BM_Sqlite_UpdateTags)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(1000)->Repetitions(3);
// One iteration per repetition, since each needs a new copy of the data before it can run.
BENCHMARK(BM_Box_SaveEmails1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Floor_Append1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Sqlite_Insert1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Box_Compact)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Floor_CopyLiveBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

int main(int argc, char **argv)
{
    tovira::utils::growHeapInLargeSteps(); // as the program does
    QCoreApplication app(argc, argv);
    // Handled before the data is prepared and before the library sees the arguments: a child must
    // neither generate data nor run benchmarks, and its standard output may hold nothing but the
    // line of figures.
    if (argc >= 3 && QByteArray(argv[1]) == "--child") {
        // The child fills in only what the loads read. The two paths must be the same as in
        // prepareData.
        data().dir = dataDir();
        data().records = recordCount();
        data().readBox = data().dir + QStringLiteral("/read/emails.box");
        data().sqlite = data().dir + QStringLiteral("/read.sqlite");
        return runChild(argv[2]);
    }
    prepareData();
    // Takes the library's own options out of the arguments; whatever is left over is unknown and
    // ends the program.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Uses the figures collected during the runs, so it has to come after them.
    printSummary();
    // Only the working copies are removed; the generated data and its stamp stay for the next run.
    QDir(data().dir + QStringLiteral("/scratch")).removeRecursively();
    QFile::remove(data().dir + QStringLiteral("/scratch.sqlite"));
    QFile::remove(data().dir + QStringLiteral("/scratch.sqlite-wal"));
    QFile::remove(data().dir + QStringLiteral("/scratch.sqlite-shm"));
    return 0;
}
