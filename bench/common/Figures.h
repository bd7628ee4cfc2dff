#pragma once

// What the service and screen benchmarks share: named samples kept for the closing table, and a
// backend that is never reached (the figures are about the client's own work).

#include "domain/api/HttpTransport.h"

#include <QElapsedTimer>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace tovira::bench {

struct Samples
{
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double best() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
    double median() const
    {
        if (values.empty())
            return 0;
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

inline std::map<std::string, Samples> &results()
{
    static std::map<std::string, Samples> all;
    return all;
}

inline double msSince(const QElapsedTimer &clock)
{
    return clock.nsecsElapsed() / 1e6;
}

// No backend: every request fails at once, as when the machine is offline.
class OfflineTransport final : public api::HttpTransport
{
public:
    QCoro::Task<api::TransportReply> send(api::RequestOptions) override
    {
        co_return api::TransportReply{.answered = false, .statusCode = 0, .headers = {}, .body = {}, .error = QStringLiteral("offline")};
    }
};

} // namespace tovira::bench
