// The mail service over a real box of 100,000 messages (the generated mail of bench/common, written
// in an order that is not the ids' order, as the backend sends mail), each figure printed as a ratio
// to the floor (reading the box file and computing its CRC-32) and to decoding the same box alone,
// measured in the same run:
//
//  - loadEmails at start: a fresh process opens the box through the service with the inbox's
//    grouped list model attached, as the mail page has it (the box file warm in the page cache, as
//    on any start but the first after boot). The figures: the time until isLoading turns false (the
//    list grouped by then), how long the UI thread was kept from its event loop meanwhile (its
//    longest gap, a frame-gap probe), and the peak resident memory against the box file's size;
//  - loadEmails again on the open box;
//  - saveIncomingEmails of 1,000 new messages (through the box, a write per hundred);
//  - getEmail of a stored message.
//
// Environment: TOVIRA_BENCH_DIR (data directory; the box is generated into its "mail" folder once
// and reused while the generator is unchanged), TOVIRA_BENCH_RECORDS (default 100000).

#include "FakePlatform.h"
#include "common/Figures.h"
#include "common/MailRecords.h"
#include "common/UiStallWatch.h"
#include "domain/api/ApiService.h"
#include "domain/email/EmailService.h"
#include "domain/system/DotEnv.h"
#include "store/AttachmentAdapter.h"
#include "store/BoxStore.h"
#include "store/EmailAdapter.h"
#include "store/EmailBox.h"
#include "store/HiveService.h"
#include "store/RunTask.h"
#include "pages/email/list/GroupedEmailModel.h"
#include "utils/HeapGrowth.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace tovira;
using email::Email;
using email::EmailPtr;
using bench::OfflineTransport;
using bench::msSince;
using bench::results;

namespace {

// Changes whenever the generated box would differ, so an old one is not reused.
constexpr int DataVersion = 2;
constexpr int BatchSize = 1000;
constexpr int ChildRuns = 4;
constexpr int Runs = 5;
constexpr int GetEmailCalls = 200;

int recordCount()
{
    const int n = qEnvironmentVariableIntValue("TOVIRA_BENCH_RECORDS");
    return n > 0 ? n : 100000;
}

QString dataDir()
{
    const QString dir = qEnvironmentVariable("TOVIRA_BENCH_DIR");
    return QDir(dir.isEmpty() ? QStringLiteral("bench-data") : dir).absoluteFilePath(QStringLiteral("mail"));
}

QString pristineDir() { return dataDir() + QStringLiteral("/pristine"); }
QString workDir() { return dataDir() + QStringLiteral("/work"); }

std::shared_ptr<store::BoxStore> mailStore(const QString &dir)
{
    auto s = store::BoxStore::create(dir);
    s->registerAdapter(std::make_shared<store::EmailAdapter>());
    s->registerAdapter(std::make_shared<store::AttachmentAdapter>());
    return s;
}

void prepareData(int records)
{
    const QByteArray stamp = QByteArray::number(DataVersion) + ' ' + QByteArray::number(records);
    QFile stampFile(dataDir() + QStringLiteral("/STAMP"));
    if (stampFile.open(QIODevice::ReadOnly) && stampFile.readAll() == stamp
        && QFileInfo::exists(pristineDir() + QStringLiteral("/emails.box"))) {
        std::printf("bench_mail: reusing the box in %s\n", qPrintable(pristineDir()));
        return;
    }
    stampFile.close();
    QDir(dataDir()).removeRecursively();
    QDir().mkpath(pristineDir());
    std::printf("bench_mail: generating %d messages in %s ...\n", records, qPrintable(pristineDir()));
    std::fflush(stdout);
    QElapsedTimer clock;
    clock.start();
    auto store = mailStore(pristineDir());
    auto box = store::runTask(store->openBox(QStringLiteral("emails")));
    bench::Generator generator(1);
    // The backend does not send mail in the order of its ids: the records are written in a fixed
    // shuffled order, so that reading the box builds its index from keys that do not ascend.
    std::vector<int> order(static_cast<std::size_t>(records));
    for (int i = 0; i < records; ++i)
        order[static_cast<std::size_t>(i)] = i;
    QRandomGenerator shuffle(3);
    for (std::size_t i = order.size(); i > 1; --i)
        std::swap(order[i - 1], order[shuffle.bounded(quint32(i))]);
    for (int first = 0; first < records; first += 1000) {
        std::vector<std::pair<store::BoxKey, store::BoxValue>> batch;
        for (int n = first; n < std::min(records, first + 1000); ++n) {
            EmailPtr e = generator.email(order[static_cast<std::size_t>(n)]);
            batch.emplace_back(e->id, store::BoxValue::record(e));
        }
        store::runTask(box->putAll(std::move(batch)));
    }
    store::runTask(box->close());
    std::printf("bench_mail: generated in %.1f s\n", clock.elapsed() / 1000.0);
    QFile out(dataDir() + QStringLiteral("/STAMP"));
    if (out.open(QIODevice::WriteOnly))
        out.write(stamp);
}

// The measured writes change the box, so they work on a copy.
void resetWorkCopy()
{
    QDir(workDir()).removeRecursively();
    QDir().mkpath(workDir());
    if (!QFile::copy(pristineDir() + QStringLiteral("/emails.box"), workDir() + QStringLiteral("/emails.box"))) {
        std::fprintf(stderr, "bench_mail: cannot copy the box into %s\n", qPrintable(workDir()));
        std::exit(1);
    }
}

// A message as the backend sends it (bodies in Base64).
QJsonObject backendJson(const Email &e)
{
    QJsonArray attachments;
    for (const email::Attachment &a : e.attachments())
        attachments.append(a.toJson());
    QJsonObject json{
        {QStringLiteral("_id"), e.id},
        {QStringLiteral("email_preview"), e.emailPreview()},
        {QStringLiteral("subject"), e.subject()},
        {QStringLiteral("delivered_to"), e.deliveredTo()},
        {QStringLiteral("reply_to"), e.replyTo()},
        {QStringLiteral("received_from"), e.receivedFrom},
        {QStringLiteral("received_date"), e.receivedDate()},
        {QStringLiteral("google_labels"), QJsonArray::fromStringList(e.googleLabels())},
        {QStringLiteral("text_data"), QString::fromLatin1(e.textData().toUtf8().toBase64())},
        {QStringLiteral("user"), e.user},
        {QStringLiteral("cc"), e.cc()},
        {QStringLiteral("bcc"), e.bcc()},
        {QStringLiteral("attachments"), attachments},
        {QStringLiteral("provider"), e.provider()},
        {QStringLiteral("sender_name"), e.senderName},
        {QStringLiteral("text_html"), QString::fromLatin1(e.textHtml().toUtf8().toBase64())},
        {QStringLiteral("tags"), QJsonArray::fromStringList(e.tags)},
        {QStringLiteral("provider_email_id"), e.providerEmailId()},
        {QStringLiteral("thread_id"), e.threadId()},
    };
    const email::Reply reply = e.reply();
    if (const QString *id = std::get_if<QString>(&reply))
        json.insert(QStringLiteral("reply"), *id);
    else if (const EmailPtr *replied = std::get_if<EmailPtr>(&reply); replied && *replied)
        json.insert(QStringLiteral("reply"), backendJson(**replied));
    return json;
}

std::unique_ptr<api::ApiService> offlineApi()
{
    return std::make_unique<api::ApiService>(std::make_unique<OfflineTransport>());
}

// ------------------------------------------------------------------------ start loads, in children
//
// The program opens its box once, at start, so each of these runs in a fresh process that does one
// load, times it itself and reports: wall time, the UI thread's longest gap, its busy time in all,
// the number of frame-long stalls, and the number of records.

qint64 peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').constFirst().toLongLong();
    }
    return 0;
}

int runChild(const QByteArray &what)
{
    bench::UiStallWatch watch;
    QElapsedTimer clock;
    double loaded = -1;
    qint64 records = 0;
    std::shared_ptr<store::BoxStore> store;
    std::shared_ptr<store::EmailBox> box;
    std::unique_ptr<system::HiveService> hive;
    std::unique_ptr<email::EmailService> service;
    std::unique_ptr<pages::GroupedEmailModel> inbox;
    if (what == "floor") {
        watch.start();
        clock.start();
        const int fd = ::open(QFile::encodeName(workDir() + QStringLiteral("/emails.box")).constData(), O_RDONLY | O_CLOEXEC);
        std::vector<char> buffer(4 << 20);
        uLong crc = crc32(0, Z_NULL, 0);
        ssize_t n;
        while (fd >= 0 && (n = ::read(fd, buffer.data(), buffer.size())) > 0)
            crc = crc32(crc, reinterpret_cast<const Bytef *>(buffer.data()), uInt(n));
        if (fd >= 0)
            ::close(fd);
        loaded = msSince(clock);
        watch.stop();
        records = crc == 0 ? -1 : 0;
    } else if (what == "decode") {
        store = mailStore(workDir());
        watch.start();
        clock.start();
        box = store::runTask(store->openBox(QStringLiteral("emails")));
        loaded = msSince(clock);
        watch.stop();
        records = box->size();
    } else {
        hive = system::HiveService::forDirectory(workDir());
        service = std::make_unique<email::EmailService>(hive.get(), offlineApi());
        inbox = std::make_unique<pages::GroupedEmailModel>();
        inbox->setSource(service->emails());
        QObject::connect(service.get(), &email::EmailService::isLoadingChanged, [&] {
            if (!service->isLoading() && loaded < 0) {
                loaded = msSince(clock);
                watch.stop();
            }
        });
        watch.start();
        clock.start();
        store::runTask(service->loadEmails());
        if (loaded < 0) {
            loaded = msSince(clock);
            watch.stop();
        }
        records = service->emails()->count();
        // A large mailbox reaches the folder list over a few turns (its facts a slice a turn, the
        // grouping on a worker): the rows are awaited, outside the measured time.
        QElapsedTimer grouping;
        grouping.start();
        while (inbox->isGrouping() && grouping.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (inbox->count() == 0)
            records = -1;
    }
    std::printf("%.3f %.3f %.3f %d %lld %lld\n", loaded, watch.longestMs(), watch.busyMs(), watch.stalls(), records,
                peakResidentKb());
    std::fflush(stdout);
    std::_Exit(0); // as the program ends: nothing torn down
}

struct ChildFigures
{
    double wall = 0, longest = 0, busy = 0;
    int stalls = 0;
    qint64 records = 0;
    qint64 peakKb = 0;
};

ChildFigures measureInChild(const char *what)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), QString::fromLatin1(what)});
    child.waitForFinished(600000);
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split('\n').constLast().split(' ');
    if (child.exitCode() != 0 || fields.size() != 6) {
        std::fprintf(stderr, "bench_mail: the %s child failed: %s\n", what, child.readAllStandardError().constData());
        std::exit(1);
    }
    return {fields[0].toDouble(), fields[1].toDouble(), fields[2].toDouble(), fields[3].toInt(), fields[4].toLongLong(),
            fields[5].toLongLong()};
}

void measureStartLoads(int records)
{
    for (int run = 0; run < ChildRuns; ++run) {
        // A child that starts right after another one's exit runs faster (by some 10 % here, the
        // freed memory coming back cheaply), so each kind goes first in half of the runs.
        ChildFigures floor, decode, load;
        floor = measureInChild("floor");
        if (run % 2 == 0) {
            decode = measureInChild("decode");
            load = measureInChild("load");
        } else {
            load = measureInChild("load");
            decode = measureInChild("decode");
        }
        if (decode.records != records || load.records != records) {
            std::fprintf(stderr, "bench_mail: expected %d records, decoded %lld and loaded %lld\n", records,
                         decode.records, load.records);
            std::exit(1);
        }
        const double boxMb = QFileInfo(workDir() + QStringLiteral("/emails.box")).size() / 1048576.0;
        results()["floor: read the box file and its CRC-32"].add(floor.wall);
        results()["box decode alone"].add(decode.wall);
        results()["loadEmails at start: peak resident MiB (count)"].add(load.peakKb / 1024.0);
        results()["loadEmails at start: peak resident / box file (x1000, count)"].add(1000.0 * load.peakKb / 1024.0 / boxMb);
        results()["box decode alone: UI thread longest gap"].add(decode.longest);
        results()["loadEmails at start: until isLoading false"].add(load.wall);
        results()["loadEmails at start: UI thread longest gap"].add(load.longest);
        results()["loadEmails at start: UI thread busy in all"].add(load.busy);
        results()["loadEmails at start: UI stalls > 16.7 ms (count)"].add(load.stalls);
        std::printf("  run %d: decode %.0f ms (longest gap %.1f ms); loadEmails %.0f ms, longest gap %.1f ms, busy %.0f ms, %d stalls\n",
                    run + 1, decode.wall, decode.longest, load.wall, load.longest, load.busy, load.stalls);
        std::fflush(stdout);
    }
}

// --------------------------------------------------------------------- the service, in this process

void measureService(int records)
{
    auto hive = system::HiveService::forDirectory(workDir());
    email::EmailService service(hive.get(), offlineApi());
    store::runTask(service.loadEmails());
    if (service.emails()->count() != records) {
        std::fprintf(stderr, "bench_mail: the service holds %d messages, not %d\n", service.emails()->count(), records);
        std::exit(1);
    }

    bench::UiStallWatch watch;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer clock;
        watch.start();
        clock.start();
        store::runTask(service.loadEmails());
        results()["loadEmails on the open box"].add(msSince(clock));
        watch.stop();
        results()["loadEmails on the open box: UI thread longest gap"].add(watch.longestMs());
    }

    bench::Generator generator(11);
    int next = records;
    for (int run = 0; run < Runs; ++run) {
        QJsonArray batch;
        for (int n = 0; n < BatchSize; ++n)
            batch.append(backendJson(*generator.email(next++)));
        QElapsedTimer clock;
        watch.start();
        clock.start();
        store::runTask(service.saveIncomingEmails(batch));
        results()["saveIncomingEmails, 1,000 new"].add(msSince(clock));
        watch.stop();
        results()["saveIncomingEmails, 1,000 new: UI thread longest gap"].add(watch.longestMs());
    }
    if (service.emails()->count() != records + Runs * BatchSize) {
        std::fprintf(stderr, "bench_mail: the batches were not all kept (%d messages)\n", service.emails()->count());
        std::exit(1);
    }

    // A message without UNREAD, so opening it asks nothing of the backend.
    int pick = records / 2;
    if (pick % 3 == 0)
        ++pick;
    const QString id = generator.id(pick);
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        for (int call = 0; call < GetEmailCalls; ++call)
            store::runTask(service.getEmail(id));
        results()["getEmail of a stored message"].add(msSince(clock) / GetEmailCalls);
    }
    if (service.selectedEmailId() != id) {
        std::fprintf(stderr, "bench_mail: getEmail did not open %s\n", qPrintable(id));
        std::exit(1);
    }
}

} // namespace

int main(int argc, char **argv)
{
    tovira::utils::growHeapInLargeSteps(); // as the program does
    QCoreApplication app(argc, argv);
    resetApplicationState();
    FakePlatform platform;
    system::DotEnv::instance().load(QStringLiteral("API_URL=http://127.0.0.1:9\n"));

    if (argc >= 3 && QByteArray(argv[1]) == "--child")
        return runChild(argv[2]);

    const int records = recordCount();
    prepareData(records);
    resetWorkCopy();
    std::printf("bench_mail: %d messages, box file %.1f MB\n", records,
                QFileInfo(workDir() + QStringLiteral("/emails.box")).size() / 1e6);
    std::printf("-- start loads, each in a fresh process --\n");
    std::fflush(stdout);
    measureStartLoads(records);
    measureService(records);

    const double baseline = results()["box decode alone"].best();
    const double floor = results()["floor: read the box file and its CRC-32"].best();
    std::printf("\n%-60s %12s %12s %10s %10s\n", "Measure (best and median of runs)", "best", "median", "/decode", "/floor");
    for (const auto &[name, samples] : results()) {
        const bool count = name.find("(count)") != std::string::npos;
        if (count) {
            std::printf("%-60s %12.0f %12.0f\n", name.c_str(), samples.best(), samples.median());
            continue;
        }
        std::printf("%-60s %9.3f ms %9.3f ms %10.3g %10.3g\n", name.c_str(), samples.best(), samples.median(),
                    samples.best() / baseline, samples.best() / floor);
    }
    std::printf("(ratios: best against the best box decode alone, %.0f ms, and the best floor, %.0f ms)\n", baseline, floor);
    return 0;
}
