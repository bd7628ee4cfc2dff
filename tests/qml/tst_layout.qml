import QtQuick
import QtTest
import Tovira

// Which places the page frame fills at the widths around the laptop breakpoint.
TestCase {
    id: testCase
    name: "Layout"
    width: 1400
    height: 900
    when: windowShown
    visible: true

    Component {
        id: frameComponent

        Layout {
            width: 800
            height: 600
        }
    }

    function placeActive(frame, name) {
        const place = findChild(frame, name);
        verify(place !== null, name);
        return place.active;
    }

    function test_places_data() {
        return [
            { tag: "1025 emails", width: 1025, route: "/emails", title: true, folder: false, top: false, bottom: false, compose: false },
            { tag: "1024 emails", width: 1024, route: "/emails", title: true, folder: true, top: true, bottom: true, compose: true },
            { tag: "1000 emails", width: 1000, route: "/emails", title: false, folder: true, top: true, bottom: true, compose: true },
            { tag: "1000 details", width: 1000, route: "/emails/m1", title: false, folder: false, top: true, bottom: true, compose: false },
            { tag: "1000 login", width: 1000, route: "/login", title: false, folder: false, top: false, bottom: false, compose: false }
        ];
    }

    function test_places(data) {
        RouteService.resetTo(data.route);
        ScreenSize.screenWidth = data.width;
        const frame = createTemporaryObject(frameComponent, testCase, { pageName: RouteService.pageFor(data.route) });
        verify(frame);
        compare(placeActive(frame, "titleBarPlace"), data.title);
        compare(placeActive(frame, "folderBarPlace"), data.folder);
        compare(placeActive(frame, "topBarPlace"), data.top);
        compare(placeActive(frame, "bottomBarPlace"), data.bottom);
        compare(placeActive(frame, "composeButtonPlace"), data.compose);
        const page = findChild(frame, "pagePlace");
        tryCompare(page, "status", Loader.Ready);
        // Every place that is filled really holds its bar, and an empty one takes no room.
        const places = { titleBarPlace: data.title, topBarPlace: data.top, bottomBarPlace: data.bottom, composeButtonPlace: data.compose };
        for (const name in places) {
            const place = findChild(frame, name);
            compare(place.item !== null, places[name], name + " holds its bar");
            if (!places[name] && name !== "composeButtonPlace")
                compare(place.height, 0, name + " takes no room");
        }
    }

    function test_resizingAcrossTheBreakpointSwitchesAtOnce() {
        RouteService.resetTo("/emails");
        ScreenSize.screenWidth = 1400;
        const frame = createTemporaryObject(frameComponent, testCase, { pageName: "EmailPage" });
        compare(placeActive(frame, "topBarPlace"), false);
        ScreenSize.screenWidth = 900;
        compare(placeActive(frame, "topBarPlace"), true);
        compare(placeActive(frame, "titleBarPlace"), false);
        compare(findChild(frame, "titleBarPlace").height, 0, "the title bar's room goes with it");
        verify(findChild(frame, "topBarPlace").height > 0);
    }

    Component {
        id: formComponent

        Rectangle {
            objectName: "fakeComposeForm"
            color: Theme.current.surface
        }
    }

    function test_composeButtonOpensTheSheet() {
        RouteService.resetTo("/emails");
        ScreenSize.screenWidth = 900;
        // The frame fills the window, as in the program.
        const frame = createTemporaryObject(frameComponent, testCase, { pageName: "EmailPage", composeForm: formComponent,
                                                                      width: testCase.width, height: testCase.height });
        const place = findChild(frame, "composeButtonPlace");
        tryVerify(() => place.item !== null);
        mouseClick(place.item);
        const form = findChild(frame, "composeSheetForm");
        tryVerify(() => form.item !== null, 2000, "the form is shown in the sheet");
        compare(form.item.objectName, "fakeComposeForm");
        // The sheet rises from the window's bottom edge over the bottom bar; the form ends there too.
        tryVerify(() => form.mapToItem(null, 0, 0).y === frame.height - Math.round(frame.height * 0.9), 2000,
                  "90 % of the window's height, from its bottom edge");
        const bar = findChild(frame, "bottomBarPlace");
        verify(bar.height > 0);
        const formBottom = form.mapToItem(null, 0, form.height).y;
        verify(formBottom >= frame.height, "the form reaches the window's bottom edge, not the bar's top");
        keyClick(Qt.Key_Escape);
        tryVerify(() => form.item === null, 2000, "dismissing the sheet closes the form");
    }

    function test_composeButtonWithoutFormAsksTheMailbox() {
        RouteService.resetTo("/emails");
        ScreenSize.screenWidth = 900;
        const frame = createTemporaryObject(frameComponent, testCase, { pageName: "EmailPage", composeForm: null });
        const place = findChild(frame, "composeButtonPlace");
        tryVerify(() => place.item !== null);
        composeSpy.clear();
        mouseClick(place.item);
        compare(composeSpy.count, 1);
    }

    SignalSpy {
        id: composeSpy
        target: ShellActions
        signalName: "composeRequested"
    }
}
