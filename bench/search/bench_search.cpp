// Search over 100,000 generated messages (the shared generator: 1 to 7 KB bodies), each figure
// printed as a ratio to a plain scan of the same messages' subjects in memory for one word
// (QString::contains, case-insensitive), measured in the same run:
//
//  - from a keystroke to the filtered list: the message list model (GroupedEmailModel, with the
//    100,000 messages as its source) given a query, until its rows are the matches; for a subject
//    word, a word found only in bodies, a word found nowhere (every body read to its end), and
//    operators alone;
//  - the query matched against every message without the model.
//
// Environment: TOVIRA_BENCH_RECORDS (default 100000).

#include "common/Figures.h"
#include "common/MailRecords.h"
#include "domain/email/EmailListModel.h"
#include "domain/search/SearchQuery.h"
#include "pages/email/list/GroupedEmailModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = recordCount();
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
            found += email->subject.contains(word, Qt::CaseInsensitive) ? 1 : 0;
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
    for (const auto &[name, query] : queries) {
        for (int run = 0; run < Runs; ++run) {
            model.setQuery(QString());
            QElapsedTimer clock;
            clock.start();
            model.setQuery(query);
            results()[name].add(msSince(clock));
        }
        std::printf("%-40s %d rows\n", name, model.count());
    }
    model.setQuery(QString());

    for (int run = 0; run < Runs; ++run) {
        const search::SearchQuery query = search::SearchQuery::parse(QStringLiteral("zebra"));
        QElapsedTimer clock;
        clock.start();
        qsizetype matches = 0;
        for (const email::EmailPtr &email : std::as_const(emails))
            matches += query.matches(*email) ? 1 : 0;
        results()["match every message, no model (word found nowhere)"].add(msSince(clock));
    }

    const double baseline = results()["baseline: scan of the subjects"].best();
    std::printf("\n%-56s %12s %12s %10s\n", "Measure (best and median of runs)", "best", "median", "ratio");
    for (const auto &[name, samples] : results())
        std::printf("%-56s %9.3f ms %9.3f ms %9.1fx\n", name.c_str(), samples.best(), samples.median(), samples.best() / baseline);
    std::printf("(ratios: best against the best scan of the subjects, %.3f ms)\n", baseline);
    return 0;
}
