import QtQuick
import QtTest
import Tovira

// The navigation rail: choosing sections, the theme toggles and log-out.
TestCase {
    id: testCase
    name: "LeftNavBar"
    width: 300
    height: 800
    when: windowShown
    visible: true

    Component {
        id: railComponent

        LeftNavBar {
            width: 90
            height: 800
        }
    }

    function init() {
        RouteService.resetTo("/emails");
    }

    function labelOf(rail, index) {
        return findChild(findChild(rail, "railDestination" + index), "railLabel");
    }

    function test_sections() {
        const rail = createTemporaryObject(railComponent, testCase);
        const labels = ["Email", "Calendar", "Tasks", "Chat"];
        for (let i = 0; i < 4; ++i) {
            const item = findChild(rail, "railDestination" + i);
            compare(item.Accessible.name, labels[i]);
            compare(labelOf(rail, i).text, labels[i]);
            compare(labelOf(rail, i).font.pixelSize, 16);
        }
        compare(rail.selectedIndex, 0);
        compare(rail.color, Theme.current.background);
        compare(findChild(rail, "railLogo").width, 45);
        compare(findChild(rail, "railLogo").y, 10);
    }

    function test_choosingHighlightsWithoutLeaving_data() {
        return [
            { tag: "calendar", index: 1 },
            { tag: "tasks", index: 2 },
            { tag: "chat", index: 3 }
        ];
    }

    function test_choosingHighlightsWithoutLeaving(data) {
        const rail = createTemporaryObject(railComponent, testCase);
        mouseClick(findChild(rail, "railDestination" + data.index));
        compare(rail.selectedIndex, data.index);
        compare(labelOf(rail, data.index).color, Theme.current.menuTextSelected);
        compare(labelOf(rail, 0).color, Theme.current.navRailForeground);
        compare(RouteService.currentRoute, "/emails");
        mouseClick(findChild(rail, "railDestination0"));
        compare(rail.selectedIndex, 0);
        compare(labelOf(rail, 0).color, Theme.current.menuTextSelected);
    }

    function test_keyboardChoosesASection() {
        const rail = createTemporaryObject(railComponent, testCase);
        const item = findChild(rail, "railDestination2");
        item.forceActiveFocus(Qt.TabFocusReason);
        keyClick(Qt.Key_Space);
        compare(rail.selectedIndex, 2);
    }

    function test_themeButtons_data() {
        return [
            { tag: "dark-mode button", button: "themeButtonDark" },
            { tag: "light-mode button", button: "themeButtonLight" }
        ];
    }

    function test_themeButtons(data) {
        const rail = createTemporaryObject(railComponent, testCase);
        const before = Theme.isLightTheme;
        mouseClick(findChild(rail, data.button));
        compare(Theme.isLightTheme, !before);
        mouseClick(findChild(rail, data.button));
        compare(Theme.isLightTheme, before);
    }

    function test_bothThemeButtonsReturnToTheThemeBefore() {
        const rail = createTemporaryObject(railComponent, testCase);
        const before = Theme.isLightTheme;
        mouseClick(findChild(rail, "themeButtonDark"));
        mouseClick(findChild(rail, "themeButtonLight"));
        compare(Theme.isLightTheme, before);
    }

    function test_logOutShowsTheLoginRoute() {
        const rail = createTemporaryObject(railComponent, testCase);
        const button = findChild(rail, "logOutButton");
        compare(button.iconData, ToviraIcons.logOut);
        compare(button.Accessible.name, "Log out");
        mouseClick(button);
        tryCompare(RouteService, "currentRoute", "/login");
        compare(RouteService.depth, 1, "nothing to go back to");
    }
}
