import QtQuick
import QtTest
import Tovira

// The narrow top bar: title bar on desktop, then logo, search taking the rest, and a 55 avatar.
TestCase {
    id: testCase
    name: "TopNavbar"
    width: 800
    height: 300
    when: windowShown
    visible: true

    Component {
        id: barComponent

        TopNavbar {
            width: 800
        }
    }

    function test_parts() {
        RouteService.resetTo("/emails");
        const bar = createTemporaryObject(barComponent, testCase);
        compare(bar.color, Theme.current.background);
        const titleBar = findChild(bar, "topBarTitleBar");
        verify(titleBar.active, "desktop: the window's own title bar");
        compare(titleBar.item.height, 40);
        const avatar = findChild(bar, "topBarAvatar");
        compare(avatar.width, 55);
        compare(avatar.height, 55);
        compare(avatar.x + avatar.width, 800 - 15);
        const search = findChild(bar, "topBarSearch");
        verify(search.width > 500, "search takes the remaining width");
        compare(bar.height, 40 + 55 + 30);
    }
}
