// The reconnection delays: 1000 ms doubling to 5000 ms, spread by half their value either way.

#include "domain/live/Backoff.h"

#include <QtTest>

#include <algorithm>
#include <cmath>

using tovira::live::Backoff;

namespace {

// Bounds of attempt n (0-based) with the default settings.
std::pair<int, int> bounds(int attempt)
{
    const double base = 1000 * std::pow(2.0, std::min(attempt, 20));
    return {int(std::min(base * 0.5, 5000.0)), int(std::min(base * 1.5, 5000.0))};
}

} // namespace

class LiveBackoffTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exactDelays_data()
    {
        QTest::addColumn<double>("random");
        QTest::addColumn<QList<int>>("delays");
        // The random draw picks both the size of the deviation and, by its first decimal, the sign.
        QTest::newRow("no deviation") << 0.0 << QList<int>{1000, 2000, 4000, 5000, 5000};
        QTest::newRow("odd first decimal adds") << 0.1 << QList<int>{1050, 2100, 4200, 5000, 5000};
        QTest::newRow("even first decimal subtracts") << 0.2 << QList<int>{900, 1800, 3600, 5000, 5000};
        QTest::newRow("largest shortening") << 0.8999 << QList<int>{551, 1101, 2201, 4401, 5000};
        QTest::newRow("largest lengthening") << 0.9999 << QList<int>{1499, 2999, 5000, 5000, 5000};
    }

    void exactDelays()
    {
        QFETCH(double, random);
        QFETCH(QList<int>, delays);
        Backoff backoff({}, [random] { return random; });
        QList<int> actual;
        for (qsizetype i = 0; i < delays.size(); ++i)
            actual << backoff.duration();
        QCOMPARE(actual, delays);
        QCOMPARE(backoff.attempts(), int(delays.size()));
    }

    void staysWithinBoundsForAnyDraw()
    {
        // A sweep over the draw's range, far past the point where the cap applies.
        for (int step = 0; step < 1000; ++step) {
            const double random = step / 1000.0;
            Backoff backoff({}, [random] { return random; });
            for (int attempt = 0; attempt < 60; ++attempt) {
                const int delay = backoff.duration();
                const auto [low, high] = bounds(attempt);
                if (delay < low || delay > high)
                    QFAIL(qPrintable(QStringLiteral("draw %1, attempt %2: %3 ms outside [%4, %5]")
                                         .arg(random)
                                         .arg(attempt)
                                         .arg(delay)
                                         .arg(low)
                                         .arg(high)));
            }
        }
    }

    void resetStartsOver()
    {
        Backoff backoff({}, [] { return 0.0; });
        backoff.duration();
        backoff.duration();
        backoff.duration();
        backoff.reset();
        QCOMPARE(backoff.attempts(), 0);
        QCOMPARE(backoff.duration(), 1000);
    }

    void outOfRangeDrawIsClamped()
    {
        // A generator that returns 1.0 must not push the delay past 1.5 times the base.
        Backoff backoff({}, [] { return 1.0; });
        QVERIFY(backoff.duration() <= 1500);
    }
};

QTEST_GUILESS_MAIN(LiveBackoffTest)
#include "tst_live_backoff.moc"
