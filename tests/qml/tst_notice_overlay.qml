import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtTest
import Tovira

// The drawn notice: one at a time, full time each, tap and swipe close it, long text wraps under the
// icon within 300, the kind's colour and corners, and it stays over route changes.
TestCase {
    id: testCase
    name: "NoticeOverlay"
    width: 800
    height: 600
    when: windowShown
    visible: true

    Component {
        id: overlayComponent

        NoticeOverlay {
            width: testCase.width
            height: testCase.height
        }
    }

    function init() {
        while (ToviraSnackbar.hasNotice)
            ToviraSnackbar.finishCurrent();
    }

    function test_twoNoticesShowOneAfterTheOther() {
        // Shortened times: the sequence is what matters here, not the durations.
        const overlay = createTemporaryObject(overlayComponent, testCase, { slideDuration: 100, displayTime: 300 });
        ToviraSnackbar.error("first");
        ToviraSnackbar.error("second");
        const text = findChild(overlay, "noticeText");
        tryCompare(text, "text", "first");
        compare(ToviraSnackbar.pendingCount, 1, "the second waits");
        wait(300);
        compare(text.text, "first", "the first keeps its full time");
        tryCompare(text, "text", "second", 2000);
        tryVerify(() => !ToviraSnackbar.hasNotice, 2000);
    }

    function test_slidesInFromTheTopAndStays() {
        const overlay = createTemporaryObject(overlayComponent, testCase);
        compare(overlay.slideDuration, 1000);
        compare(overlay.displayTime, 2000);
        ToviraSnackbar.success("done");
        const bar = findChild(overlay, "noticeBar");
        verify(bar.visible);
        verify(bar.y < 15, "starts above its place");
        tryCompare(bar, "y", 15, 2000);
        wait(1500);
        compare(bar.y, 15, "still on screen inside the display time");
        tryVerify(() => !bar.visible, 4000);
    }

    function test_tapClosesAndShowsTheNext() {
        const overlay = createTemporaryObject(overlayComponent, testCase);
        ToviraSnackbar.error("first");
        ToviraSnackbar.error("second");
        const bar = findChild(overlay, "noticeBar");
        const text = findChild(overlay, "noticeText");
        tryCompare(bar, "y", 15, 2000);
        compare(text.text, "first");
        mouseClick(bar);
        compare(text.text, "second");
        tryCompare(bar, "y", 15, 2000);
        mouseClick(bar);
        verify(!bar.visible);
    }

    function test_upwardSwipeDismisses() {
        const overlay = createTemporaryObject(overlayComponent, testCase);
        ToviraSnackbar.info();
        const bar = findChild(overlay, "noticeBar");
        tryCompare(bar, "y", 15, 2000);
        mouseDrag(bar, bar.width / 2, bar.height - 5, 0, -60);
        tryVerify(() => !ToviraSnackbar.hasNotice, 1000);
    }

    function test_longTextGoesUnderTheIconAndGrowsInHeightNotWidth() {
        const overlay = createTemporaryObject(overlayComponent, testCase);
        ToviraSnackbar.error("Email not found.");
        const bar = findChild(overlay, "noticeBar");
        const icon = findChild(overlay, "noticeIcon");
        const text = findChild(overlay, "noticeText");
        verify(bar.sideBySide);
        compare(bar.width, 300);
        verify(Math.abs(text.y + text.height / 2 - (icon.y + icon.height / 2)) < 1, "side by side, centred");
        compare(text.x - (icon.x + icon.implicitWidth), 10);
        const shortHeight = bar.height;
        ToviraSnackbar.finishCurrent();
        ToviraSnackbar.error("Files are too large. Files can't be larger than 20 MB. Too many files. You can't upload more than 4 files.");
        compare(bar.width, 300);
        verify(!bar.sideBySide);
        verify(text.y >= icon.y + icon.height + 10 - 0.5, "text below the icon");
        verify(text.lineCount > 1);
        verify(text.x >= 16 && text.x + text.width <= bar.width - 16 + 0.5, "inside the padding");
        verify(bar.height > shortHeight);
    }

    function test_narrowWindowKeepsTheMargins() {
        const overlay = createTemporaryObject(overlayComponent, testCase);
        overlay.width = 200;
        ToviraSnackbar.error("x");
        compare(findChild(overlay, "noticeBar").width, 200 - 30);
    }

    function test_kinds_data() {
        return [
            { tag: "error", show: () => ToviraSnackbar.error("e"), colour: "#ab2d24", radius: 5, icon: ToviraIcons.errorNotice },
            { tag: "success", show: () => ToviraSnackbar.success("s"), colour: "#4caf50", radius: 0, icon: ToviraIcons.successNotice },
            { tag: "info", show: () => ToviraSnackbar.info(), colour: "#2196f3", radius: 0, icon: ToviraIcons.infoNotice }
        ];
    }

    function test_kinds(data) {
        const overlay = createTemporaryObject(overlayComponent, testCase);
        data.show();
        const bar = findChild(overlay, "noticeBar");
        compare(bar.color, data.colour);
        compare(bar.radius, data.radius);
        compare(findChild(overlay, "noticeIcon").text, data.icon);
        compare(findChild(overlay, "noticeIcon").color, "#ffffff");
        compare(findChild(overlay, "noticeText").color, "#ffffff");
        compare(findChild(overlay, "noticeText").font.pixelSize, 15);
    }

    function test_textIsNeverMarkup() {
        const overlay = createTemporaryObject(overlayComponent, testCase);
        ToviraSnackbar.error("<b>bold</b><img src='x'>");
        const text = findChild(overlay, "noticeText");
        compare(text.textFormat, Text.PlainText);
    }

    function test_survivesRouteChanges() {
        const overlay = createTemporaryObject(overlayComponent, testCase);
        RouteService.resetTo("/emails");
        ToviraSnackbar.error("Your session has expired. Please log in again.");
        RouteService.resetTo("/login");
        const bar = findChild(overlay, "noticeBar");
        verify(bar.visible);
        compare(findChild(overlay, "noticeText").text, "Your session has expired. Please log in again.");
    }

    Component {
        id: modalComponent

        Popup {
            parent: T.Overlay.overlay
            x: 100
            y: 0
            width: 600
            height: 400
            modal: true
            dim: true
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
            T.Overlay.modal: Rectangle {
                color: Qt.rgba(0, 0, 0, 0.54)
            }
            background: Rectangle {
                color: "#1f1d1d"
            }
        }
    }

    // A notice raised while a modal dialog is open is drawn over the dialog and its veil in its own
    // colour, and a tap on it closes the notice, not the dialog.
    function test_overModalDialogs() {
        const overlay = createTemporaryObject(overlayComponent, testCase);
        const dialog = createTemporaryObject(modalComponent, testCase);
        dialog.open();
        tryCompare(dialog, "opened", true);
        ToviraSnackbar.error("Email not found.");
        const bar = findChild(overlay, "noticeBar");
        tryCompare(bar, "y", 15, 2000);
        const centre = bar.mapToItem(testCase, bar.width / 2, 4);
        // A grab taken while a busy machine has not yet drawn the window comes back empty (every
        // pixel undefined), so the colour is read from the first grab that has pixels.
        let seen;
        for (let attempt = 0; attempt < 40 && seen !== "#ab2d24"; ++attempt) {
            waitForRendering(testCase);
            seen = String(grabImage(testCase).pixel(centre.x, centre.y));
            if (seen !== "#ab2d24")
                wait(25);
        }
        compare(seen, "#ab2d24");
        mouseClick(bar, bar.width / 2, bar.height / 2);
        tryVerify(() => !ToviraSnackbar.hasNotice, 1000);
        verify(dialog.opened, "the dialog stays open");
    }
}
