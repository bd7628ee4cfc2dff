import QtQuick
import QtTest
import Tovira

// The bottom bar: every section highlights, only Email navigates; each bar keeps its own index.
TestCase {
    id: testCase
    name: "BottomNavBar"
    width: 600
    height: 300
    when: windowShown
    visible: true

    Component {
        id: barComponent

        BottomNavBar {
            width: 600
        }
    }

    function test_tapping_data() {
        return [
            { tag: "tasks on the mailbox", from: "/emails", index: 2, route: "/emails" },
            { tag: "chat on details", from: "/emails/m1", index: 3, route: "/emails/m1" },
            { tag: "email on details", from: "/emails/m1", index: 0, route: "/emails" },
            { tag: "email on the mailbox", from: "/emails", index: 0, route: "/emails" }
        ];
    }

    function test_tapping(data) {
        RouteService.resetTo(data.from);
        const bar = createTemporaryObject(barComponent, testCase);
        mouseClick(findChild(bar, "bottomItem" + data.index));
        compare(bar.selectedIndex, data.index);
        compare(RouteService.currentRoute, data.route);
        compare(RouteService.depth, 1);
        for (let i = 0; i < 4; ++i) {
            const icon = findChild(findChild(bar, "bottomItem" + i), "bottomIcon");
            const label = findChild(findChild(bar, "bottomItem" + i), "bottomLabel");
            const expected = i === data.index ? Theme.current.bottomBarSelected : Theme.current.bottomBarLabel;
            compare(icon.color, expected);
            compare(label.color, expected);
            compare(label.font.pixelSize, 14, "same size selected or not");
            compare(icon.font.pixelSize, 30);
        }
    }

    function test_eachBarHasItsOwnIndex() {
        RouteService.resetTo("/emails");
        const first = createTemporaryObject(barComponent, testCase);
        const second = createTemporaryObject(barComponent, testCase, { y: 100 });
        mouseClick(findChild(first, "bottomItem1"));
        compare(first.selectedIndex, 1);
        compare(second.selectedIndex, 0);
    }

    function test_keyboard() {
        RouteService.resetTo("/emails");
        const bar = createTemporaryObject(barComponent, testCase);
        const item = findChild(bar, "bottomItem2");
        item.forceActiveFocus(Qt.TabFocusReason);
        verify(item.visualFocus);
        keyClick(Qt.Key_Return);
        compare(bar.selectedIndex, 2);
        compare(item.Accessible.name, "Tasks");
    }
}
