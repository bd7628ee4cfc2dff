// Theme colours: the forty slots of both records, interpolation, and the animated switch.

#include "theme/AppTheme.h"
#include "theme/ThemeState.h"

#include <QSignalSpy>
#include <QTest>

using namespace tovira::theme;

// Checks the light and dark colour records slot by slot, then the interpolation between them, then
// ThemeState, which switches from one to the other at once or over a set duration. ThemeState is a
// single shared instance, so the tests that use it first set the duration and the look they start
// from, and do not rely on the order in which tests run.
class ThemeTest : public QObject
{
    Q_OBJECT
private slots:
    void slotValues_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<uint>("light");
        QTest::addColumn<uint>("dark");
        // A sample across the record: first, last, and the ones screens rely on most.
        QTest::newRow("purpleBackground") << "purpleBackground" << 0xFFEDE5F6u << 0xFF4B3B6Bu;
        QTest::newRow("background") << "background" << 0xFFF9F9F9u << 0xFF1D1B1Bu;
        QTest::newRow("surface") << "surface" << 0xFFFFFFFFu << 0xFF1F1D1Du;
        QTest::newRow("primaryText") << "primaryText" << 0xFF000000u << 0xFFF5F5F7u;
        QTest::newRow("selectionMarker") << "selectionMarker" << 0xFFFF1C60u << 0xFFFF1C60u;
        QTest::newRow("attachmentBackground") << "attachmentBackground" << 0xFFF8F9FAu << 0xFF282828u;
        QTest::newRow("separator") << "separator" << 0xFFF1F1F1u << 0xFF49494Au;
        QTest::newRow("logoText") << "logoText" << 0xFF000000u << 0xFFFFFFFFu;
        QTest::newRow("logoTextInverse") << "logoTextInverse" << 0xFFFFFFFFu << 0xFF000000u;
        QTest::newRow("highlight") << "highlight" << 0xFFFF1C60u << 0xFFFF1C60u;
    }

    void slotValues()
    {
        QFETCH(QString, slot);
        QFETCH(uint, light);
        QFETCH(uint, dark);
        const auto &names = AppTheme::slotNames();
        // Wrapping the name in QLatin1String compares characters; the names are plain C strings.
        const auto it = std::find_if(names.begin(), names.end(), [&](const char *n) { return slot == QLatin1String(n); });
        QVERIFY(it != names.end());
        // slotNames() and slotMembers() run in parallel: the position of a name picks the pointer
        // to the member for the same slot. Reordering one list alone would pair names with the
        // wrong colours.
        const auto member = AppTheme::slotMembers()[std::distance(names.begin(), it)];
        QCOMPARE((AppTheme::light().*member).rgba(), light);
        QCOMPARE((AppTheme::dark().*member).rgba(), dark);
        // The same slot seen through the meta-object, as QML sees it.
        const QMetaObject &meta = AppTheme::staticMetaObject;
        const QMetaProperty property = meta.property(meta.indexOfProperty(qPrintable(slot)));
        // AppTheme is read as a gadget, through a pointer to the value, not as a QObject.
        QCOMPARE(property.readOnGadget(&AppTheme::light()).value<QColor>().rgba(), light);
    }

    void everySlotIsOpaqueAndExposed()
    {
        // The number is fixed on purpose: adding or removing an exposed slot fails here until it
        // is updated.
        QCOMPARE(AppTheme::staticMetaObject.propertyCount(), 40);
        for (auto member : AppTheme::slotMembers()) {
            QCOMPARE((AppTheme::light().*member).alpha(), 255);
            QCOMPARE((AppTheme::dark().*member).alpha(), 255);
        }
    }

    void lerpEnds()
    {
        const AppTheme &light = AppTheme::light();
        const AppTheme &dark = AppTheme::dark();
        // Both ends must be hit exactly, with no rounding left over in any slot.
        QVERIFY(light.lerp(dark, 0.0) == light);
        QVERIFY(light.lerp(dark, 1.0) == dark);
        QVERIFY(dark.lerp(light, 1.0) == light);
    }

    void lerpHalfway()
    {
        const AppTheme half = AppTheme::light().lerp(AppTheme::dark(), 0.5);
        // Red is (249 + 29) / 2 = 139; green and blue are (249 + 27) / 2 = 138.
        QCOMPARE(half.background, QColor(139, 138, 138)); // midpoint of F9F9F9 and 1D1B1B
    }

    void lerpClampsChannels()
    {
        // A factor of 3 overshoots: 250 + 3 × 5 = 265 is held at 255, and below, 5 − 3 × 5 = −10
        // is held at 0.
        QCOMPARE(lerpColor(QColor(250, 0, 0), QColor(255, 0, 0), 3.0), QColor(255, 0, 0));
        QCOMPARE(lerpColor(QColor(5, 0, 0), QColor(0, 0, 0), 3.0), QColor(0, 0, 0));
    }

    void lerpWithSomethingElseIsUnchanged()
    {
        const AppTheme &light = AppTheme::light();
        // A variant that holds no theme leaves the left-hand record as it is, whatever the factor.
        // One that holds a theme interpolates as usual.
        QVERIFY(light.lerp(QVariant(QStringLiteral("not a theme")), 0.5) == light);
        QVERIFY(light.lerp(QVariant(), 0.5) == light);
        QVERIFY(light.lerp(QVariant::fromValue(AppTheme::dark()), 1.0) == AppTheme::dark());
    }

    void startsDarkAndToggles()
    {
        auto &state = ThemeState::instance();
        // With no duration the switch is complete when the call returns, so the checks can follow
        // without waiting.
        state.setAnimationDuration(0);
        state.setLightTheme(false);
        QCOMPARE(state.pageBackground(), QColor::fromRgba(0xFF1D1B1Bu));
        QCOMPARE(state.current().logoText, QColor(Qt::white));
        state.changeTheme();
        QVERIFY(state.isLightTheme());
        // In the light look the page background is white while the background slot is F9F9F9, so
        // the two are checked separately.
        QCOMPARE(state.pageBackground(), QColor(Qt::white));
        QCOMPARE(state.current().background, QColor::fromRgba(0xFFF9F9F9u));
        state.changeTheme();
        QVERIFY(!state.isLightTheme());
        QVERIFY(state.current() == AppTheme::dark());
    }

    void switchAnimatesThroughIntermediateColours()
    {
        auto &state = ThemeState::instance();
        state.setAnimationDuration(0);
        state.setLightTheme(false);
        // Set only after the dark look is in place, so that the animation has a known starting
        // colour.
        state.setAnimationDuration(120);
        QList<QColor> seen;
        connect(&state, &ThemeState::currentChanged, this, [&] { seen << state.current().background; });
        state.changeTheme();
        // Waiting here runs the event loop, which the animation needs in order to advance.
        QTRY_VERIFY(state.current() == AppTheme::light());
        // The lambda writes to the local list, so it must be disconnected before the list goes out
        // of scope.
        disconnect(&state, &ThemeState::currentChanged, this, nullptr);
        const bool sawBetween = std::any_of(seen.begin(), seen.end(), [](const QColor &c) {
            // Equal to neither end, so a jump straight from dark to light does not count.
            return c != QColor::fromRgba(0xFF1D1B1Bu) && c != QColor::fromRgba(0xFFF9F9F9u);
        });
        QVERIFY(sawBetween);
        state.setAnimationDuration(0);
        state.setLightTheme(false);
    }
};

QTEST_MAIN(ThemeTest)
#include "tst_theme.moc"
