import QtQuick
import QtTest
import Tovira

// The window's own title bar: buttons per route, the maximise toggle with its turned icon, and the
// double-click on the drag area.
TestCase {
    id: testCase
    name: "WindowTitleBar"
    width: 800
    height: 200
    when: windowShown
    visible: true

    Component {
        id: barComponent

        WindowTitleBar {
            width: testCase.width
        }
    }

    function init() {
        WindowManager.restore();
        RouteService.resetTo("/emails");
    }

    function test_perRoute_data() {
        return [
            { tag: "mailbox", route: "/emails", maximise: true, transparent: false },
            { tag: "details", route: "/emails/m1", maximise: true, transparent: false },
            { tag: "login", route: "/login", maximise: false, transparent: true }
        ];
    }

    function test_perRoute(data) {
        RouteService.resetTo(data.route);
        const bar = createTemporaryObject(barComponent, testCase);
        compare(bar.height, 40);
        verify(findChild(bar, "minimizeButton").visible);
        verify(findChild(bar, "closeButton").visible);
        compare(findChild(bar, "maximizeButton").visible, data.maximise);
        const drag = findChild(bar, "titleDragArea");
        const strip = findChild(bar, "titleButtonStrip");
        if (data.transparent) {
            compare(drag.color.a, 0);
            compare(strip.color.a, 0);
        } else {
            compare(drag.color, Theme.current.surface);
            compare(strip.color, Theme.current.surface);
        }
        compare(drag.width + strip.width, bar.width, "the drag area takes what the buttons leave");
    }

    function test_maximiseButtonTogglesAndTurnsTheIcon() {
        const bar = createTemporaryObject(barComponent, testCase);
        const button = findChild(bar, "maximizeButton");
        const glyph = findChild(button, "iconGlyph");
        compare(button.iconData, ToviraIcons.maximize);
        verify(!bar.isMaximized);
        compare(glyph.rotation, 0);
        mouseClick(button);
        verify(WindowManager.isMaximized());
        verify(bar.isMaximized);
        compare(glyph.rotation, 180);
        compare(button.iconShiftY, 2);
        mouseClick(button);
        verify(!WindowManager.isMaximized());
        verify(!bar.isMaximized);
        compare(glyph.rotation, 0);
        compare(button.iconShiftY, 0);
    }

    function test_newBarAsksTheWindow() {
        WindowManager.maximize();
        const bar = createTemporaryObject(barComponent, testCase);
        verify(bar.isMaximized);
        compare(findChild(findChild(bar, "maximizeButton"), "iconGlyph").rotation, 180);
    }

    function test_doubleClickTogglesTheWindowButNotTheBar() {
        const bar = createTemporaryObject(barComponent, testCase);
        const drag = findChild(bar, "titleDragArea");
        mouseDoubleClickSequence(drag, 20, 20);
        verify(WindowManager.isMaximized());
        verify(!bar.isMaximized, "only the button flips the bar's state");
        mouseDoubleClickSequence(drag, 20, 20);
        verify(!WindowManager.isMaximized());
    }

    function test_buttonsAreKeyboardOperable() {
        const bar = createTemporaryObject(barComponent, testCase);
        const button = findChild(bar, "maximizeButton");
        button.forceActiveFocus(Qt.TabFocusReason);
        keyClick(Qt.Key_Space);
        verify(WindowManager.isMaximized());
        compare(findChild(bar, "closeButton").Accessible.name, "Close");
        compare(findChild(bar, "minimizeButton").Accessible.name, "Minimise");
    }

    function test_tabWalksThroughTheButtons() {
        const bar = createTemporaryObject(barComponent, testCase);
        const minimise = findChild(bar, "minimizeButton");
        minimise.forceActiveFocus(Qt.TabFocusReason);
        keyClick(Qt.Key_Tab);
        verify(findChild(bar, "maximizeButton").activeFocus);
        keyClick(Qt.Key_Tab);
        verify(findChild(bar, "closeButton").activeFocus);
        verify(findChild(bar, "closeButton").visualFocus, "the focus shows");
    }
}
