// Routes and the page frame's choice of bars by width and route.

#include "layout/LayoutRules.h"
#include "routes/RouteService.h"
#include "utils/Breakpoints.h"

#include <QSignalSpy>
#include <QTest>

using namespace tovira;

// Checks which page a path leads to, how the route stack reacts to navigation, and which bars the
// page frame shows for a width and route. The matching and layout tests are table-driven and go
// through calls that need no stack, while the stack test walks the shared RouteService through a
// fixed sequence. Because that instance outlives a test, init() clears it first. The layout rows
// depend on the laptop breakpoint of 1024, whose two-sided behaviour has its own test.
class RoutesTest : public QObject
{
    Q_OBJECT
private slots:
    void init() { routes::RouteService::instance().clear(); }

    void matching_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("id");
        QTest::newRow("login") << "/login" << "LoginPage" << "";
        QTest::newRow("emails") << "/emails" << "EmailPage" << "";
        QTest::newRow("details") << "/emails/abc123" << "EmailDetailsPage" << "abc123";
        // An empty page together with an empty id stands for no match; the trailing slash alone
        // does not count as an id.
        QTest::newRow("details needs an id") << "/emails/" << "" << "";
        QTest::newRow("unknown") << "/settings" << "" << "";
        QTest::newRow("too deep") << "/emails/a/b" << "" << "";
    }

    void matching()
    {
        QFETCH(QString, path);
        QFETCH(QString, page);
        QFETCH(QString, id);
        const auto match = routes::RouteService::match(path);
        QCOMPARE(match.page, page);
        // value() yields an empty string for a missing key, so routes without parameters compare
        // equal to the empty id column.
        QCOMPARE(match.parameters.value(QStringLiteral("id")), id);
    }

    void stackAndCurrentRoute()
    {
        // The depth goes 1, 2, stays 2 when the unknown path is refused, then 1, and stays 1 for
        // the refused pop and the replacement.
        auto &router = routes::RouteService::instance();
        QSignalSpy navigated(&router, &routes::RouteService::navigated);
        QVERIFY(router.resetTo(QStringLiteral("/emails")));
        QVERIFY(router.pushNamed(QStringLiteral("/emails/m1")));
        QCOMPARE(router.getCurrentRotue(), QStringLiteral("/emails/m1"));
        QCOMPARE(router.routeParameter(QStringLiteral("id")), QStringLiteral("m1"));
        QVERIFY(!router.pushNamed(QStringLiteral("/nowhere")));
        QCOMPARE(router.depth(), 2);
        QVERIFY(router.pop());
        QCOMPARE(router.currentRoute(), QStringLiteral("/emails"));
        QVERIFY(!router.pop()); // the last route stays
        QVERIFY(router.pushReplacementNamed(QStringLiteral("/login")));
        QCOMPARE(router.depth(), 1);
        // Only the four successful moves are signalled: reset, push, pop and replace. The refused
        // push and the refused pop emit nothing.
        QCOMPARE(navigated.size(), 4);
        QCOMPARE(navigated.last().at(0).toInt(), int(routes::RouteService::Replace));
    }

    void breakpoints()
    {
        // Both bounds include the breakpoint itself, so at exactly 1024 up() and down() hold
        // together; one pixel to either side leaves just one of them.
        QVERIFY(utils::IsLaptop::up(1024) && utils::IsLaptop::down(1024));
        QVERIFY(utils::IsLaptop::up(1025) && !utils::IsLaptop::down(1025));
        QVERIFY(!utils::IsLaptop::up(1023) && utils::IsLaptop::down(1023));
        QCOMPARE(utils::Breakpoints::breakpointMap().value(QStringLiteral("laptop")).toInt(), 1024);
        QCOMPARE(utils::Breakpoints::breakpointMap().size(), 6);
    }

    void layoutPlaces_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("desktop");
        // title bar, folder bar, top bar, bottom bar, compose button
        QTest::addColumn<QString>("places");
        QTest::newRow("1025 emails") << 1025.0 << "/emails" << true << "T----";
        QTest::newRow("1000 emails") << 1000.0 << "/emails" << true << "-FTBC";
        // A details route loses the folder bar and the compose button but keeps the top and bottom
        // bars.
        QTest::newRow("1000 details") << 1000.0 << "/emails/m1" << true << "--TB-";
        // Since 1024 satisfies both bounds, this row is the union of the 1025 row's title bar and
        // the 1000 row's other four places.
        QTest::newRow("1024 emails: both kinds") << 1024.0 << "/emails" << true << "TFTBC";
        QTest::newRow("1024 details") << 1024.0 << "/emails/m1" << true << "T-TB-";
        QTest::newRow("1000 login") << 1000.0 << "/login" << true << "-----";
        QTest::newRow("1400 login") << 1400.0 << "/login" << true << "T----";
        QTest::newRow("1400 emails off desktop") << 1400.0 << "/emails" << false << "-----";
    }

    void layoutPlaces()
    {
        QFETCH(double, width);
        QFETCH(QString, route);
        QFETCH(bool, desktop);
        QFETCH(QString, places);
        const auto plan = layout::planLayout(width, route, desktop);
        // Starting from an empty QString makes each + append a character; without it the chars
        // would be added as integers. One string for all five places lets a failure show the whole
        // layout.
        const QString actual = QString() + (plan.titleBar ? 'T' : '-') + (plan.folderBar ? 'F' : '-')
                               + (plan.topBar ? 'T' : '-') + (plan.bottomBar ? 'B' : '-') + (plan.composeButton ? 'C' : '-');
        QCOMPARE(actual, places);
    }
};

QTEST_GUILESS_MAIN(RoutesTest)
#include "tst_routes.moc"
