import QtQuick
import QtTest
import Tovira

// The drawn notice follows the queue: one at a time, a tap closes it, long text wraps within 300.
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
            width: 800
            height: 600
        }
    }

    function init() {
        while (ToviraSnackbar.hasNotice)
            ToviraSnackbar.finishCurrent();
    }

    function test_tapClosesAndShowsTheNext() {
        const overlay = createTemporaryObject(overlayComponent, testCase);
        ToviraSnackbar.error("first");
        ToviraSnackbar.error("second");
        const bar = findChild(overlay, "noticeBar");
        const text = findChild(overlay, "noticeText");
        verify(bar.visible);
        compare(text.text, "first");
        mouseClick(bar);
        compare(text.text, "second");
        mouseClick(bar);
        verify(!bar.visible);
    }

    function test_displayTimeEndsTheNotice() {
        const overlay = createTemporaryObject(overlayComponent, testCase);
        ToviraSnackbar.success("done");
        const bar = findChild(overlay, "noticeBar");
        verify(bar.visible);
        wait(1500);
        verify(bar.visible);
        tryVerify(() => !bar.visible, 2000);
    }

    function test_longTextGrowsInHeightNotWidth() {
        const overlay = createTemporaryObject(overlayComponent, testCase);
        ToviraSnackbar.error("short");
        const bar = findChild(overlay, "noticeBar");
        const shortHeight = bar.height;
        ToviraSnackbar.finishCurrent();
        ToviraSnackbar.error("A much longer message that cannot possibly fit on a single line of a notice bar of this width");
        verify(bar.width <= 300);
        tryVerify(() => bar.height > shortHeight);
    }

    function test_textIsNeverMarkup() {
        const overlay = createTemporaryObject(overlayComponent, testCase);
        ToviraSnackbar.error("<b>bold</b><img src='x'>");
        const text = findChild(overlay, "noticeText");
        compare(text.textFormat, Text.PlainText);
        ToviraSnackbar.finishCurrent();
    }
}
