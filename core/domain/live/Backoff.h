#pragma once

#include <functional>

namespace tovira::live {

struct BackoffSettings
{
    int minMs = 1000;
    int maxMs = 5000;
    double factor = 2;
    double jitter = 0.5;
};

// The reconnection delay of the official Socket.IO client: min * factor^attempts, spread by the jitter
// around that value, capped at max. Each call to duration() counts one attempt.
class Backoff
{
public:
    using Settings = BackoffSettings;

    // random() returns a value in [0, 1); tests pass a fixed sequence.
    explicit Backoff(Settings settings = {}, std::function<double()> random = {});

    int duration();
    void reset() { m_attempts = 0; }
    int attempts() const { return m_attempts; }

private:
    Settings m_settings;
    std::function<double()> m_random;
    int m_attempts = 0;
};

} // namespace tovira::live
