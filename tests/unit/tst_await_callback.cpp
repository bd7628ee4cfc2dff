// Waiting for a desktop plug-in's callback from a coroutine: an answer given at once, one given later
// from the event loop, and a plug-in that answers twice.

#include "AwaitTask.h"
#include "domain/system/AwaitCallback.h"

#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

using tovira::system::awaitCallback;
using tovira::system::Done;

// The tests differ in when the callback is called: inside the starting function, from a timer, or
// twice before anyone waits.
class AwaitCallbackTest : public QObject
{
    Q_OBJECT

private slots:
    void answerGivenAtOnceNeedsNoEventLoopTurn()
    {
        std::optional<int> value;
        // The closure has a name because the coroutine uses its capture, which lives in the
        // closure and not in the coroutine's frame.
        auto run = [&value]() -> QCoro::Task<> {
            value = co_await awaitCallback<int>([](std::function<void(int)> done) { done(7); });
        };
        QCoro::Task<> running = run();
        QCOMPARE(value, std::optional<int>(7)); // before any event was processed
    }

    void answerGivenLaterResumesFromTheEventLoop()
    {
        std::function<void(QString)> pending;
        auto asked = awaitCallback<QString>([&pending](std::function<void(QString)> done) { pending = std::move(done); });
        // The starting function has already run, although nothing has awaited the task yet.
        QVERIFY(pending);
        QTimer::singleShot(0, [&pending] { pending(QStringLiteral("chosen")); });
        QCOMPARE(awaitTask(std::move(asked)), QStringLiteral("chosen"));
    }

    void aSecondAnswerIsIgnored()
    {
        std::function<void(int)> pending;
        auto asked = awaitCallback<int>([&pending](std::function<void(int)> done) { pending = std::move(done); });
        // Both answers come before the wait, so the first must be stored and the second must not
        // overwrite it.
        pending(1);
        pending(2);
        QCOMPARE(awaitTask(std::move(asked)), 1);
    }

    void callbacksWithoutAValue()
    {
        auto asked = awaitCallback<Done>([](std::function<void(Done)> done) {
            // The callback is moved into the timer's closure to outlive the starting function.
            QTimer::singleShot(0, [done = std::move(done)] { done(Done{}); });
        });
        // There is no value to compare; returning at all is the check.
        awaitTask(std::move(asked));
    }
};

QTEST_GUILESS_MAIN(AwaitCallbackTest)
#include "tst_await_callback.moc"
