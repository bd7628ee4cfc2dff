// Search over 100,000 generated messages (the shared generator: 1 to 7 KB bodies), each figure
// printed as a ratio to a plain scan of the same messages' subjects in memory for one word
// (QString::contains, case-insensitive), measured in the same run:
//
//  - from a keystroke to the filtered list: the message list model (GroupedEmailModel, with the
//    100,000 messages as its source) given a query, until its rows are the matches; for a subject
//    word, a word found only in bodies, a word found nowhere (every body read to its end), and
//    operators alone;
//  - the query matched against every message without the model;
//  - the same keystrokes with the full-text index ready (SearchIndex, the SQLite FTS5 file beside
//    the box): the body words answered by the index, everything else in memory; and the index's
//    lookup of a body word alone, its share of such a keystroke;
//  - the index's build from the box (start to ready, with no index file) and its check at start
//    (an intact file), as ratios to the box's own open and decode, measured in the same run, with the
//    UI thread's longest gap and its busy time meanwhile (what the index does there: the snapshot
//    of the mailbox it builds from, and taking over which row holds which record);
//  - the lookup as the list made it before row numbers: the ids of the matches read and put in a set;
//  - keystrokes over the records of the box (bodies and recipients on disk) with no index, and while
//    the index is still being checked (the fields in memory alone).
//
// The box is written in a fixed shuffled order, as the backend sends mail, so that the order of its
// keys is not the order of its frames in the file.
//
// Environment: TOVIRA_BENCH_RECORDS (default 100000); TOVIRA_BENCH_INDEX_ONLY=1 measures the index's
// build and check alone (and skips every keystroke).

#include "common/Figures.h"
#include "common/MailRecords.h"
#include "common/UiStallWatch.h"
#include "domain/email/EmailListModel.h"
#include "domain/search/SearchIndex.h"
#include "domain/search/SearchIndexDatabase.h"
#include "domain/search/SearchQuery.h"
#include "store/BoxStore.h"
#include "store/EmailBox.h"
#include "store/HiveService.h"
#include "store/RunTask.h"
#include "pages/email/list/GroupedEmailModel.h"
#include "utils/HeapGrowth.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <numeric>
#include <random>

using namespace tovira;
using bench::msSince;
using bench::results;

namespace {

constexpr int Runs = 5;
constexpr int BaselineRuns = 21;

int recordCount()
{
    const int n = qEnvironmentVariableIntValue("TOVIRA_BENCH_RECORDS");
    return n > 0 ? n : 100000;
}

// Runs the event loop until the index is ready (or off); false when it never got ready.
bool waitReady(search::SearchIndex &index)
{
    while (index.state() != search::SearchIndex::State::Ready && index.state() != search::SearchIndex::State::Off)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return index.isReady();
}

// The CPU time of the whole process: while the index gets ready the UI thread mostly waits, so this
// is the worker's work, which other processes on a busy machine do not lengthen.
double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Records what the UI thread gave to the index while it got ready (the watch started before the
// index was made).
void recordUiThread(const char *name, bench::UiStallWatch &watch)
{
    watch.stop();
    results()[std::string(name) + ", UI thread: longest gap"].add(watch.longestMs());
    results()[std::string(name) + ", UI thread: busy in all"].add(watch.busyMs());
}

// The index keeps the answers of its last lookup for a query typed on; every timed run asks the
// file afresh, as a new word does.
void forgetKeptAnswers()
{
    if (search::SearchIndex *index = search::SearchIndex::current())
        index->lookup(search::SearchQuery::parse(QStringLiteral("is:unread")));
}

// A large mailbox reaches the list over a few turns of the event loop (its facts a slice a turn, the
// grouping on a worker): until then the list has no rows to narrow.
void settle(const pages::GroupedEmailModel &model)
{
    while (model.isGrouping())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Times typing `query` into the list: the field cleared, then the whole query set at once, until the
// list's rows are the matches.
void timeKeystroke(pages::GroupedEmailModel &model, const char *name, const QString &query, int runs = Runs)
{
    for (int run = 0; run < runs; ++run) {
        model.setQuery(QString());
        settle(model);
        forgetKeptAnswers();
        QElapsedTimer clock;
        clock.start();
        model.setQuery(query);
        settle(model);
        results()[name].add(msSince(clock));
    }
    std::printf("%-40s %d rows\n", name, model.count());
}

} // namespace

int main(int argc, char **argv)
{
    tovira::utils::growHeapInLargeSteps(); // as the program does
    QCoreApplication app(argc, argv);
    const int count = recordCount();
    const bool indexOnly = qEnvironmentVariableIntValue("TOVIRA_BENCH_INDEX_ONLY") != 0;
    bench::Generator generator(20261214);
    QList<email::EmailPtr> emails;
    emails.reserve(count);
    for (int i = 0; i < count; ++i)
        emails.append(generator.email(i));
    std::printf("%d messages generated\n", count);

    // The baseline: one pass over the subjects.
    const QString word = QStringLiteral("quarterly");
    qsizetype found = 0;
    for (int run = 0; run < BaselineRuns; ++run) {
        QElapsedTimer clock;
        clock.start();
        found = 0;
        for (const email::EmailPtr &email : std::as_const(emails))
            found += email->subject().contains(word, Qt::CaseInsensitive) ? 1 : 0;
        results()["baseline: scan of the subjects"].add(msSince(clock));
    }
    std::printf("baseline finds %lld subjects\n", qlonglong(found));

    email::EmailListModel mailbox;
    mailbox.replaceAll(emails);
    pages::GroupedEmailModel model;
    model.setSource(&mailbox);

    const std::pair<const char *, QString> queries[] = {
        {"keystroke to list: subject word", QStringLiteral("quarterly")},
        {"keystroke to list: body word (rare)", QStringLiteral("señor")},
        {"keystroke to list: word found nowhere", QStringLiteral("zebra")},
        {"keystroke to list: operators only", QStringLiteral("is:unread has:attachment")},
    };
    if (!indexOnly)
        for (const auto &[name, query] : queries)
            timeKeystroke(model, name, query);
    model.setQuery(QString());
    model.setSource(nullptr);

    for (int run = 0; run < (indexOnly ? 0 : Runs); ++run) {
        const search::SearchQuery query = search::SearchQuery::parse(QStringLiteral("zebra"));
        QElapsedTimer clock;
        clock.start();
        qsizetype matches = 0;
        for (const email::EmailPtr &email : std::as_const(emails))
            matches += query.matches(*email) ? 1 : 0;
        results()["match every message, no model (word found nowhere)"].add(msSince(clock));
    }

    // The same mailbox in a box file, written in chunks as a start-up import would, in the order the
    // backend sends mail (not the order of the ids).
    QTemporaryDir directory;
    {
        std::vector<qsizetype> order(std::size_t(emails.size()));
        std::iota(order.begin(), order.end(), qsizetype(0));
        std::shuffle(order.begin(), order.end(), std::mt19937(20261215));
        auto hive = system::HiveService::forDirectory(directory.path());
        auto box = store::runTask(hive->box());
        for (qsizetype first = 0; first < emails.size(); first += 1000) {
            std::vector<std::pair<store::BoxKey, store::BoxValue>> chunk;
            for (qsizetype i = first; i < std::min(emails.size(), first + 1000); ++i) {
                const email::EmailPtr &email = emails[order[std::size_t(i)]];
                chunk.emplace_back(email->id, store::BoxValue::record(email));
            }
            store::runTask(box->putAll(std::move(chunk)));
        }
        store::runTask(hive->close());
    }
    mailbox.replaceAll({});
    emails.clear();

    // The box's open and decode: the baseline of the index's build.
    auto hive = system::HiveService::forDirectory(directory.path());
    {
        const double cpu = processCpuMs();
        QElapsedTimer clock;
        clock.start();
        auto box = store::runTask(hive->box());
        results()["box: open and decode"].add(msSince(clock));
        results()["box: open and decode, CPU time of the process"].add(processCpuMs() - cpu);
        emails = box->emails();
    }

    // Built from the box with no index file, then checked at a later start.
    std::unique_ptr<search::SearchIndex> index;
    {
        bench::UiStallWatch watch;
        watch.start();
        const double cpu = processCpuMs();
        QElapsedTimer clock;
        clock.start();
        index = std::make_unique<search::SearchIndex>(hive->store(), QStringLiteral("emails"));
        if (!waitReady(*index)) {
            std::printf("the index did not get ready\n");
            return 1;
        }
        results()["index: build from the box, start to ready"].add(msSince(clock));
        results()["index: build, CPU time of the process"].add(processCpuMs() - cpu);
        recordUiThread("index: build", watch);
    }
    for (int run = 0; run < 3; ++run) {
        index.reset();
        bench::UiStallWatch watch;
        watch.start();
        QElapsedTimer clock;
        clock.start();
        index = std::make_unique<search::SearchIndex>(hive->store(), QStringLiteral("emails"));
        waitReady(*index);
        results()["index: check of an intact file at start"].add(msSince(clock));
        recordUiThread("index: check", watch);
        if (index->rebuilds() != 0)
            std::printf("the intact index was built again\n");
    }
    if (indexOnly) {
        index.reset();
        store::runTask(hive->close());
        const double decode = results()["box: open and decode"].best();
        std::printf("\n%-56s %12s %12s %10s\n", "Index build and check (best of runs)", "best", "median", "ratio");
        for (const auto &[name, samples] : results())
            std::printf("%-56s %9.3f ms %9.3f ms %9.2fx\n", name.c_str(), samples.best(), samples.median(), samples.best() / decode);
        std::printf("(ratios: against the box's open and decode, %.3f ms)\n", decode);
        return 0;
    }

    // The index's own share of a keystroke: the body matches of one word read from the file.
    for (int run = 0; run < Runs; ++run) {
        const search::SearchQuery query = search::SearchQuery::parse(QStringLiteral("señor"));
        forgetKeptAnswers();
        QElapsedTimer clock;
        clock.start();
        const auto bodies = index->lookup(query);
        results()["index lookup alone: body word (rare)"].add(msSince(clock));
    }
    {
        search::IndexReader reader;
        reader.open(index->path());
        for (int run = 0; run < Runs; ++run) {
            QElapsedTimer clock;
            clock.start();
            const QSet<QString> ids = reader.bodyMatches({QStringLiteral("senor")});
            results()["index lookup as ids in a set (the earlier form)"].add(msSince(clock));
        }
    }

    mailbox.replaceAll(emails);
    model.setSource(&mailbox);
    const std::pair<const char *, QString> indexed[] = {
        {"keystroke to list, index: body word (rare)", QStringLiteral("señor")},
        {"keystroke to list, index: word found nowhere", QStringLiteral("zebra")},
        {"keystroke to list, index: two-letter prefix", QStringLiteral("qu")},
        {"keystroke to list, index: one-letter prefix", QStringLiteral("q")},
        {"keystroke to list, index: subject word", QStringLiteral("quarterly")},
        {"keystroke to list, index: to: word", QStringLiteral("to:team")},
        {"keystroke to list, index: phrase", QStringLiteral("\"quarterly rep\"")},
    };
    for (const auto &[name, query] : indexed)
        timeKeystroke(model, name, query);

    // While the index is checked at start: the fields in memory alone.
    index.reset();
    index = std::make_unique<search::SearchIndex>(hive->store(), QStringLiteral("emails"));
    timeKeystroke(model, "keystroke to list, index not ready: body word (rare)", QStringLiteral("señor"));
    timeKeystroke(model, "keystroke to list, index not ready: two-letter prefix", QStringLiteral("qu"));
    model.setQuery(QString());
    waitReady(*index);

    // No index at all: the records of the box read their bodies and recipients from disk.
    index.reset();
    timeKeystroke(model, "keystroke to list, no index, box: two-letter prefix", QStringLiteral("qu"));
    timeKeystroke(model, "keystroke to list, no index, box: to: word", QStringLiteral("to:team"), 1);
    timeKeystroke(model, "keystroke to list, no index, box: body word (rare)", QStringLiteral("señor"), 1);
    model.setQuery(QString());
    model.setSource(nullptr);
    store::runTask(hive->close());

    const double decode = results()["box: open and decode"].best();
    std::printf("\n%-56s %12s %12s %10s\n", "Index build (best of runs)", "best", "median", "ratio");
    for (const char *name : {"index: build from the box, start to ready", "index: check of an intact file at start",
                             "index: build, CPU time of the process", "box: open and decode, CPU time of the process",
                             "index: build, UI thread: longest gap", "index: build, UI thread: busy in all",
                             "index: check, UI thread: longest gap", "index: check, UI thread: busy in all"}) {
        const bench::Samples &samples = results()[name];
        std::printf("%-56s %9.3f ms %9.3f ms %9.2fx\n", name, samples.best(), samples.median(), samples.best() / decode);
    }
    std::printf("(ratios: against the box's open and decode, %.3f ms)\n", decode);
    results().erase("box: open and decode");
    results().erase("index: build from the box, start to ready");
    results().erase("index: check of an intact file at start");
    for (const char *name : {"index: build, CPU time of the process", "box: open and decode, CPU time of the process",
                             "index: build, UI thread: longest gap", "index: build, UI thread: busy in all",
                             "index: check, UI thread: longest gap", "index: check, UI thread: busy in all"})
        results().erase(name);

    const double baseline = results()["baseline: scan of the subjects"].best();
    std::printf("\n%-56s %12s %12s %10s\n", "Measure (best and median of runs)", "best", "median", "ratio");
    for (const auto &[name, samples] : results())
        std::printf("%-56s %9.3f ms %9.3f ms %9.1fx\n", name.c_str(), samples.best(), samples.median(), samples.best() / baseline);
    std::printf("(ratios: best against the best scan of the subjects, %.3f ms)\n", baseline);
    return 0;
}
