#include "Backoff.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace tovira::live {

Backoff::Backoff(Settings settings, std::function<double()> random)
    : m_settings(settings), m_random(std::move(random))
{
    if (!m_random)
        m_random = [] { return QRandomGenerator::global()->generateDouble(); };
}

int Backoff::duration()
{
    // Past ~30 doublings the value is far beyond any cap; stop growing the exponent so it cannot overflow.
    const int exponent = std::min(m_attempts, 30);
    ++m_attempts;
    double ms = m_settings.minMs * std::pow(m_settings.factor, exponent);
    if (m_settings.jitter > 0) {
        const double rand = std::clamp(m_random(), 0.0, 0.999999);
        const double deviation = std::floor(rand * m_settings.jitter * ms);
        // The official client picks the sign from the same random draw.
        ms = (int(std::floor(rand * 10)) & 1) == 0 ? ms - deviation : ms + deviation;
    }
    return int(std::min(ms, double(m_settings.maxMs)));
}

} // namespace tovira::live
