// The service registry: registration order, start steps, lookup errors, and async factories.

#include "domain/system/ServiceRegistry.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QTest>
#include <QTimer>

using namespace tovira::system;

namespace {
QStringList events;

class First : public Service
{
    Q_OBJECT
public:
    explicit First(QString tag = QStringLiteral("first")) : tag(std::move(tag)) {}
    void onInit() override { events << QStringLiteral("init ") + tag; }
    void onClose() override { events << QStringLiteral("close ") + tag; }
    QString tag;
};

class Second : public Service
{
    Q_OBJECT
public:
    void onInit() override
    {
        // A start step may rely on services registered before it.
        events << QStringLiteral("init second sees ") + ServiceRegistry::instance().find<First>()->tag;
    }
};

class NeverRegistered : public Service
{
    Q_OBJECT
};
} // namespace

class RegistryTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        ServiceRegistry::instance().clear();
        events.clear();
    }

    void registersInOrderAndRunsStartSteps()
    {
        auto &registry = ServiceRegistry::instance();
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
        auto factory = []() -> QCoro::Task<std::unique_ptr<First>> {
            events << QStringLiteral("factory start");
            QTimer timer;
            timer.start(10);
            co_await timer;
            events << QStringLiteral("factory end");
            co_return std::make_unique<First>();
        };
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
        events.clear();
        registry.clear();
        QCOMPARE(events, QStringList({"close first"}));
        QVERIFY(registry.registrationOrder().isEmpty());
    }
};

QTEST_GUILESS_MAIN(RegistryTest)
#include "tst_registry.moc"
