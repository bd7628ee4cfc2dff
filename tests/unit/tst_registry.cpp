// The service registry: registration order, start steps, lookup errors, async factories, and the
// work services start without waiting for it.

#include "domain/system/BackgroundTasks.h"
#include "domain/system/ServiceRegistry.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <stdexcept>

using namespace tovira::system;

namespace {
// Exercises the service registry through an event log: stub services append lines to this shared
// list as they start, close or are destroyed, and most of the tests compare it with the order they
// expect. The registry is reached through instance() and outlives a single test, so init() empties
// both it and the list. Worker and failing() suspend on a timer, which lets the last tests look at
// work still in flight while the registry or waitForBackgroundTasks() lets it finish.
QStringList events;

class First : public Service
{
    Q_OBJECT
public:
    // The parameter shadows the member, so std::move() takes from the argument; the tag then tells
    // two instances apart in the log.
    explicit First(QString tag = QStringLiteral("first")) : tag(std::move(tag)) {}
    void onInit() override { events << QStringLiteral("init ") + tag; }
    void onClose() override { events << QStringLiteral("close ") + tag; }
    QString tag;
};

class Second : public Service
{
    Q_OBJECT
public:
    // Uses the result of find() unchecked: with no First registered it throws, so tests must put a
    // First before a Second.
    void onInit() override
    {
        // A start step may rely on services registered before it.
        events << QStringLiteral("init second sees ") + ServiceRegistry::instance().find<First>()->tag;
    }
};

// Must stay out of the registry, since the lookup test depends on there being no instance of it.
class NeverRegistered : public Service
{
    Q_OBJECT
};

// Starts a piece of work at registration that reads its own fields when it resumes.
class Worker : public Service
{
    Q_OBJECT
public:
    ~Worker() override { events << QStringLiteral("destroyed"); }
    // QCoro tasks start eagerly, so work() has already armed its timer and suspended when the task
    // is handed over.
    void onInit() override { startInBackground(work(), "Working"); }
    void onClose() override { events << QStringLiteral("close"); }

private:
    QCoro::Task<> work()
    {
        // Lives in the coroutine frame, so it survives the suspension and goes away when the work
        // ends.
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(20);
        co_await timer;
        // Reached after the suspension, so the service must still exist for m_name to be readable.
        events << QStringLiteral("work ended by ") + m_name;
    }
    QString m_name = QStringLiteral("worker");
};

// The zero timer forces one trip through the event loop, so the exception is thrown after
// startInBackground() has returned and no caller is left to catch it.
QCoro::Task<> failing()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
    throw std::runtime_error("the disk is full");
}
} // namespace

class RegistryTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Has to come before events.clear(): closing services left by the previous test writes
        // lines of its own.
        ServiceRegistry::instance().clear();
        events.clear();
    }

    void registersInOrderAndRunsStartSteps()
    {
        auto &registry = ServiceRegistry::instance();
        // Ownership moves into the registry; the raw pointer is kept to check that find() returns
        // the same object.
        First *first = registry.put(std::make_unique<First>());
        registry.put(std::make_unique<Second>());
        QCOMPARE(registry.find<First>(), first);
        QCOMPARE(registry.registrationOrder(), QStringList({"First", "Second"}));
        QCOMPARE(events, QStringList({"init first", "init second sees first"}));
    }

    void secondRegistrationKeepsTheFirst()
    {
        auto &registry = ServiceRegistry::instance();
        First *kept = registry.put(std::make_unique<First>(QStringLiteral("a")));
        First *again = registry.put(std::make_unique<First>(QStringLiteral("b")));
        QCOMPARE(again, kept);
        QCOMPARE(registry.find<First>()->tag, QStringLiteral("a"));
        QCOMPARE(events, QStringList({"init a"})); // the dropped one never starts
    }

    void unknownTypeIsAnError()
    {
        auto &registry = ServiceRegistry::instance();
        QVERIFY(!registry.isRegistered<NeverRegistered>());
        QCOMPARE(registry.tryFind<NeverRegistered>(), nullptr);
        // find() answers a missing type with an exception, tryFind() with a null pointer. QFAIL
        // returns from the test, so a lookup that does not throw cannot pass.
        try {
            registry.find<NeverRegistered>();
            QFAIL("expected an error");
        } catch (const ServiceNotFoundError &error) {
            QVERIFY(QString::fromLatin1(error.what()).contains(QLatin1String("NeverRegistered")));
        }
    }

    void asyncFactoryIsAwaitedBeforeRegistration()
    {
        auto &registry = ServiceRegistry::instance();
        bool done = false;
        // Captures nothing, as events is a global, so no reference has to outlive a suspension.
        // The timer repeats, but only one timeout is awaited.
        auto factory = []() -> QCoro::Task<std::unique_ptr<First>> {
            events << QStringLiteral("factory start");
            QTimer timer;
            timer.start(10);
            co_await timer;
            events << QStringLiteral("factory end");
            co_return std::make_unique<First>();
        };
        // The factory is suspended on its timer here, so First is not registered yet. QTRY_VERIFY
        // runs the event loop and keeps this function, and the done flag it shares with the
        // callback, alive meanwhile.
        QCoro::connect(registry.putAsync<First>(factory), this, [&](First *) { done = true; });
        QVERIFY(!registry.isRegistered<First>());
        QTRY_VERIFY(done);
        QCOMPARE(events, QStringList({"factory start", "factory end", "init first"}));
    }

    void clearClosesNewestFirst()
    {
        auto &registry = ServiceRegistry::instance();
        registry.put(std::make_unique<First>());
        registry.put(std::make_unique<Second>());
        // Drops the start lines so that the list holds only what clear() causes.
        events.clear();
        registry.clear();
        // Second does not override onClose(), so only First leaves a line.
        QCOMPARE(events, QStringList({"close first"}));
        QVERIFY(registry.registrationOrder().isEmpty());
    }

    // A service removed while its work is suspended would be resumed into after it has gone, or
    // leave the work suspended for good when nothing runs the event loop again.
    void clearLetsStartedWorkEndBeforeTheServiceGoes()
    {
        auto &registry = ServiceRegistry::instance();
        registry.put(std::make_unique<Worker>());
        QCOMPARE(backgroundTaskCount(), 1);
        // Nothing else here runs the event loop, so the 20 ms timer has to fire inside clear(),
        // between onClose() and the destructor.
        registry.clear();
        QCOMPARE(events, QStringList({"close", "work ended by worker", "destroyed"}));
        QCOMPARE(backgroundTaskCount(), 0);
    }

    void workThatDoesNotEndIsReportedNotWaitedForEver()
    {
        QTimer gate;
        gate.setSingleShot(true);
        gate.start(std::chrono::hours(1));
        // The closure is a temporary that dies with this statement, so the gate is passed as a
        // parameter, which is copied into the coroutine frame, and not captured.
        startInBackground([](QTimer *gate) -> QCoro::Task<> { co_await *gate; }(&gate), "Waiting for the gate");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^1 background task\\(s\\) did not end within 50 ms$")));
        QVERIFY(!waitForBackgroundTasks(std::chrono::milliseconds(50)));
        QCOMPARE(backgroundTaskCount(), 1);
        // Rearms the one-hour timer to fire at once. The work must end before gate leaves scope,
        // because the coroutine holds a pointer to it.
        gate.start(0);
        QVERIFY(waitForBackgroundTasks(std::chrono::seconds(10)));
    }

    void aFailureIsLoggedNotLost()
    {
        // The expected line joins the label given to startInBackground() with the exception's
        // text. It has to be announced before the message is logged.
        QTest::ignoreMessage(QtWarningMsg, "Closing the box failed: the disk is full");
        startInBackground(failing(), "Closing the box");
        QVERIFY(waitForBackgroundTasks(std::chrono::seconds(10)));
        QCOMPARE(backgroundTaskCount(), 0);
    }
};

QTEST_GUILESS_MAIN(RegistryTest)
#include "tst_registry.moc"
