// The mail service with 100,000 messages: the start load, a batch of 1,000 new messages and opening
// a stored message, each printed as a ratio to decoding the 100,000 messages alone (the work a warm
// box does at start), measured in the same run.

#include "AwaitTask.h"
#include "FakePlatform.h"
#include "InMemoryEmailStore.h"
#include "domain/api/ApiService.h"
#include "domain/email/EmailService.h"
#include "domain/system/DotEnv.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <iostream>
#include <map>

using namespace tovira;
using email::Email;
using email::EmailPtr;

namespace {

constexpr int mailboxSize = 100'000;
constexpr int batchSize = 1'000;

QJsonObject message(int n)
{
    return {
        {"_id", QStringLiteral("m%1").arg(n)},
        {"email_preview", QStringLiteral("Preview of message %1, a line of ordinary length for a preview").arg(n)},
        {"subject", QStringLiteral("Subject %1").arg(n)},
        {"received_from", QStringLiteral("sender%1@example.org").arg(n % 500)},
        {"received_date", "2024-05-01T10:00:00.000Z"},
        {"text_data", "SGVsbG8sIHRoaXMgaXMgdGhlIGJvZHkgb2YgdGhlIG1lc3NhZ2Uu"},
        {"tags", QJsonArray{"INBOX"}},
    };
}

const QJsonArray &mailboxJson()
{
    static const QJsonArray all = [] {
        QJsonArray array;
        for (int n = 0; n < mailboxSize; ++n)
            array.append(message(n));
        return array;
    }();
    return all;
}

class OfflineTransport final : public api::HttpTransport
{
public:
    QCoro::Task<api::TransportReply> send(api::RequestOptions) override
    {
        co_return api::TransportReply{.answered = false, .statusCode = 0, .headers = {}, .body = {}, .error = "offline"};
    }
};

struct Mailbox
{
    InMemoryEmailStore store;
    email::EmailService service{&store, std::make_unique<api::ApiService>(std::make_unique<OfflineTransport>())};

    Mailbox()
    {
        for (const QJsonValue &value : mailboxJson())
            store.put(Email::fromJson(value.toObject()));
    }
};

void BM_DecodeMailbox(benchmark::State &state)
{
    for (auto _ : state) {
        QList<EmailPtr> emails;
        emails.reserve(mailboxSize);
        for (const QJsonValue &value : mailboxJson())
            emails.append(Email::fromJson(value.toObject()));
        benchmark::DoNotOptimize(emails);
    }
}

void BM_LoadEmails(benchmark::State &state)
{
    Mailbox mailbox;
    for (auto _ : state)
        awaitTask(mailbox.service.loadEmails());
}

void BM_SaveIncomingBatch(benchmark::State &state)
{
    Mailbox mailbox;
    awaitTask(mailbox.service.loadEmails());
    int next = mailboxSize;
    for (auto _ : state) {
        state.PauseTiming();
        QJsonArray batch;
        for (int n = 0; n < batchSize; ++n)
            batch.append(message(next++));
        state.ResumeTiming();
        awaitTask(mailbox.service.saveIncomingEmails(batch));
    }
}

void BM_GetStoredEmail(benchmark::State &state)
{
    Mailbox mailbox;
    awaitTask(mailbox.service.loadEmails());
    for (auto _ : state)
        awaitTask(mailbox.service.getEmail(QStringLiteral("m54321")));
}

BENCHMARK(BM_DecodeMailbox)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadEmails)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SaveIncomingBatch)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GetStoredEmail)->Unit(benchmark::kMicrosecond)->Iterations(200);

// Prints the usual table and keeps each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            seconds[run.benchmark_name()] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    resetApplicationState();
    FakePlatform platform;
    system::DotEnv::instance().load(QStringLiteral("API_URL=http://127.0.0.1:9\n"));

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto baseline = reporter.seconds.find("BM_DecodeMailbox/iterations:3");
    if (baseline == reporter.seconds.end() || baseline->second <= 0)
        return 0;
    std::cout << "\nRatios to decoding " << mailboxSize << " messages (" << baseline->second * 1000 << " ms):\n";
    for (const auto &[name, seconds] : reporter.seconds)
        std::cout << "  " << name << ": " << seconds / baseline->second << "\n";
    benchmark::Shutdown();
    return 0;
}
