import QtQuick
import QtTest
import Tovira

// The login page: the refusals of everything but Gmail, the loading view and its time-out, the width
// rule, keyboard use, and the live channel held while the page is placed.
TestCase {
    id: testCase
    name: "LoginPage"
    width: 800
    height: 640
    when: windowShown
    visible: true

    Component {
        id: pageComponent

        LoginPage {
            width: testCase.width
            height: testCase.height
            // Nothing listens here: the page only has to hold its connection.
            socketAddress: "http://127.0.0.1:9"
            timeoutMs: 200
        }
    }

    Component {
        id: routerComponent

        AppRouter {
            width: testCase.width
            height: testCase.height
        }
    }

    SignalSpy {
        id: notices
        target: ToviraSnackbar
        signalName: "requested"
    }

    function init() {
        RouteService.resetTo("/login");
        notices.clear();
    }

    function noticeTexts() {
        const texts = [];
        for (let i = 0; i < notices.count; ++i)
            texts.push(notices.signalArguments[i][1]);
        return texts;
    }

    function test_onlyGmailSignsIn_data() {
        return [
            { tag: "Sign In after typing", button: "signInButton", type: true },
            { tag: "Outlook", button: "outlookButton", type: false },
            { tag: "Sign Up", button: "signUpLine", type: false }
        ];
    }

    function test_onlyGmailSignsIn(data) {
        const page = createTemporaryObject(pageComponent, testCase);
        if (data.type) {
            mouseClick(findChild(page, "emailInput").field);
            keyClick("a");
            keyClick("@");
            mouseClick(findChild(page, "passwordInput").field);
            keyClick("x");
        }
        mouseClick(findChild(page, data.button));
        compare(noticeTexts(), ["Only GMAIL is available at the moment."]);
        verify(!page.controller.isLoggingIn);
        compare(shown(page), "loginForm");
    }

    function shown(page) {
        return findChild(page, "loginContent").item.objectName;
    }

    function test_gmailShowsLoadingUntilTheTimeout() {
        const page = createTemporaryObject(pageComponent, testCase);
        compare(shown(page), "loginForm");
        mouseClick(findChild(page, "gmailButton"));
        verify(page.controller.isLoggingIn);
        compare(shown(page), "loginLoading");
        verify(findChild(findChild(page, "loginContent").item, "loginSpinner").visible);
        tryCompare(page.controller, "isLoggingIn", false, 3000);
        compare(shown(page), "loginForm");
        compare(noticeTexts(), ["Login timeout. Try again."]);
    }

    function test_formIsAtMost400Wide_data() {
        return [
            { tag: "narrow window", width: 320, column: 280, x: 0 },
            { tag: "wide window", width: 800, column: 360, x: 200 }
        ];
    }

    function test_formIsAtMost400Wide(data) {
        const page = createTemporaryObject(pageComponent, testCase);
        page.width = data.width;
        compare(page.width, data.width);
        const column = findChild(page, "loginColumn");
        compare(column.width, data.column);
        compare(column.parent.parent.x, data.x); // the Flickable
        compare(findChild(page, "gmailButton").height, 55);
    }

    function test_keyboardReachesTheGmailButton() {
        const page = createTemporaryObject(pageComponent, testCase);
        const gmail = findChild(page, "gmailButton");
        gmail.forceActiveFocus(Qt.TabFocusReason);
        verify(gmail.visualFocus);
        compare(gmail.Accessible.name, "Sign in with Gmail");
        keyClick(Qt.Key_Space);
        verify(page.controller.isLoggingIn);
    }

    function test_holdsItsLiveChannelWhilePlaced() {
        const page = createTemporaryObject(pageComponent, testCase);
        verify(page.controller.socketOpen);
    }

    // A page that leaves the navigator goes away, and its live channel with it.
    function test_leavingTheRouteReleasesThePage() {
        const router = createTemporaryObject(routerComponent, testCase);
        RouteService.resetTo("/login");
        RouteService.pushNamed("/login");
        tryVerify(function () { return router.depth === 2 && !router.busy; });
        const top = findChild(router.currentItem, "loginPage");
        verify(top.controller.socketOpen);
        RouteService.pop();
        tryVerify(function () { return top.controller === undefined; }, 3000, "the popped page was destroyed");
    }
}
