import QtQuick
import QtTest
import Tovira
import ToviraTest

// The message list and its rows: day headings, what a row shows, opening a message, and the swipe
// actions with the mouse and the keyboard.
TestCase {
    id: testCase
    name: "EmailList"
    width: 1400
    height: 900
    when: windowShown
    visible: true

    Component {
        id: listComponent
        EmailList {
            width: 380
            height: 860
        }
    }

    function init() {
        MailFixture.reset();
        ScreenSize.screenWidth = 1400;
        EmailService.setSelectedEmailMenuValue(0);
    }

    function makeList() {
        const list = createTemporaryObject(listComponent, testCase);
        verify(list !== null);
        waitForRendering(list);
        return list;
    }

    function rowFor(list, id) {
        const view = findChild(list, "emailListView");
        view.forceLayout();
        for (let i = 0; i < view.contentItem.children.length; ++i) {
            const child = view.contentItem.children[i];
            if (child.emailId === id)
                return child;
        }
        return null;
    }

    function headings(list) {
        const view = findChild(list, "emailListView");
        view.forceLayout();
        const found = [];
        for (let i = 0; i < view.contentItem.children.length; ++i) {
            const child = view.contentItem.children[i];
            if (child.objectName === "groupHeading" && child.visible)
                found.push({ y: child.y, text: child.text });
        }
        return found.sort((a, b) => a.y - b.y).map(h => h.text);
    }

    function labels(row) {
        const strip = findChild(row, "emailTags");
        const found = [];
        for (let i = 0; i < strip.contentItem.children[0].children.length; ++i) {
            const child = strip.contentItem.children[0].children[i];
            if (child.objectName === "tagLabel")
                found.push(child.text);
        }
        return found;
    }

    function test_groupsAndFolder() {
        MailFixture.addEmail("today", ["INBOX"], 1);
        MailFixture.addEmail("pinned", ["INBOX", "PINNED"], 60 * 24 * 30);
        MailFixture.addEmail("old", ["INBOX"], 60 * 24 * 30);
        MailFixture.addEmail("sentPinned", ["SENT", "PINNED"], 60 * 24 * 30);
        const list = makeList();
        compare(headings(list), ["PINNED", "TODAY", "LAST WEEK OR OLDER"]);
        verify(rowFor(list, "sentPinned") === null);

        EmailService.setSelectedEmailMenuValue(1); // sent
        waitForRendering(list);
        compare(headings(list), ["LAST WEEK OR OLDER"]);
        verify(rowFor(list, "sentPinned") !== null);
    }

    function test_rowContent_data() {
        return [
            { tag: "empty texts", tags: ["INBOX"], subject: "", preview: "", shownSubject: "No subject", shownPreview: "No email body", labels: [], mark: false },
            { tag: "unread", tags: ["UNREAD", "INBOX"], subject: "<b>Hi</b>", preview: "p", shownSubject: "<b>Hi</b>", shownPreview: "p", labels: ["UNREAD"], mark: true },
            { tag: "reply then unread", tags: ["REPLY", "UNREAD", "INBOX"], subject: "s", preview: "p", shownSubject: "s", shownPreview: "p", labels: ["REPLY", "UNREAD"], mark: false }
        ];
    }

    function test_rowContent(data) {
        MailFixture.addEmail("m", data.tags, 1, data.subject, data.preview,
                             data.mark ? [{ filename: "a.pdf", mimeType: "application/pdf", attachmentId: "a1", size: 10 }] : []);
        const list = makeList();
        const row = rowFor(list, "m");
        verify(row !== null);
        const subject = findChild(row, "subjectPreview");
        compare(subject.text, data.shownSubject);
        compare(subject.textFormat, Text.PlainText);
        compare(findChild(row, "bodyPreview").text, data.shownPreview);
        compare(labels(row), data.labels);
        compare(findChild(row, "attachmentMark").visible, data.mark);
    }

    function test_clickOpensAndMarks() {
        MailFixture.addEmail("m", ["INBOX", "UNREAD"], 1);
        const list = makeList();
        const row = rowFor(list, "m");
        const marker = findChild(row, "selectionMarker");
        compare(marker.color, Qt.rgba(0, 0, 0, 0));
        mouseClick(row, 200, 60);
        tryCompare(EmailService, "selectedEmailId", "m");
        compare(marker.color, Theme.current.selectionMarker);
        compare(RouteService.currentRoute, "");
    }

    function drag(row, dx) {
        const steps = 12;
        mousePress(row, row.width / 2, 60);
        for (let i = 1; i <= steps; ++i)
            mouseMove(row, row.width / 2 + dx * i / steps, 60, 10);
        mouseRelease(row, row.width / 2 + dx, 60);
    }

    function test_swipePastThreeQuartersTrashes() {
        MailFixture.addEmail("m", ["INBOX"], 1);
        const list = makeList();
        drag(rowFor(list, "m"), 380 * 0.8);
        tryVerify(() => MailFixture.tagsOf("m").indexOf("TRASH") >= 0, 3000);
        tryVerify(() => rowFor(list, "m") === null);
    }

    function test_swipeShortOpensThePane() {
        MailFixture.addEmail("m", ["INBOX"], 1);
        const list = makeList();
        const row = rowFor(list, "m");
        drag(row, -150);
        const endAction = findChild(row, "endAction");
        tryCompare(endAction, "visible", true);
        compare(endAction.text, "Pin");
        compare(findChild(row, "startAction").text, "Trash");
        mouseClick(endAction, endAction.width / 2, endAction.height / 2);
        tryVerify(() => MailFixture.tagsOf("m").indexOf("PINNED") >= 0);
        tryCompare(findChild(list, "emailListView"), "count", 1);
    }

    function test_trashedRowOffersDeleteOnly() {
        MailFixture.addEmail("t", ["TRASH"], 1);
        EmailService.setSelectedEmailMenuValue(2);
        const list = makeList();
        const row = rowFor(list, "t");
        compare(row.startLabel, "Delete");
        verify(!row.hasEndPane);
        drag(row, -200);
        wait(200);
        verify(!findChild(row, "endAction").visible);
        row.forceActiveFocus();
        keyClick(Qt.Key_Delete);
        tryVerify(() => rowFor(list, "t") === null);
        MailFixture.sendHeldChange();
        tryVerify(() => MailFixture.requests().some(r => r.indexOf("DELETE") === 0));
    }

    function test_keyboardPinsAndTrashes() {
        MailFixture.addEmail("m", ["INBOX"], 1);
        const list = makeList();
        rowFor(list, "m").forceActiveFocus();
        keyClick(Qt.Key_P);
        tryVerify(() => MailFixture.tagsOf("m").indexOf("PINNED") >= 0);
        tryVerify(() => rowFor(list, "m") !== null && rowFor(list, "m").isPinned);
        rowFor(list, "m").forceActiveFocus();
        keyClick(Qt.Key_Delete);
        tryVerify(() => MailFixture.tagsOf("m").indexOf("TRASH") >= 0);
    }

    // What the user sees at the top edge of the list: the message of the row there, and how far
    // that row stands from the edge.
    function topRow(list) {
        const view = findChild(list, "emailListView");
        view.forceLayout();
        const row = MailFixture.rowIndexNear(view, 40, 1);
        const id = list.model.idAt(row);
        const item = rowFor(list, id);
        return { id: id, offset: Math.round(item.y - view.contentY) };
    }

    // Mail that arrives, a message trashed and one pinned (which moves it to the top) while the
    // reader is in the middle of a long list: the rows on screen stay where they are.
    function test_listKeepsItsPlace() {
        MailFixture.fillMailbox(1000, 20);
        const list = makeList();
        const view = findChild(list, "emailListView");
        view.positionViewAtIndex(500, ListView.Beginning);
        view.contentY += 37; // a row cut by the top edge
        waitForRendering(list);
        const before = topRow(list);
        verify(before.id.length > 0);

        MailFixture.addEmail("new", ["INBOX"], 0);
        tryCompare(list.model, "count", 1001);
        tryVerify(() => !view.anchorHeld); // the view has put the row back
        compare(topRow(list), before);

        EmailService.trash("m100");
        tryCompare(list.model, "count", 1000);
        tryVerify(() => !view.anchorHeld); // the view has put the row back
        compare(topRow(list), before);

        EmailService.pin("m900");
        tryCompare(list.model, "count", 1000);
        tryVerify(() => list.model.idAt(0) === "m900");
        tryVerify(() => !view.anchorHeld); // the view has put the row back
        compare(topRow(list), before);

        // And a row that is on screen keeps the pointer: the one under it still opens on a click.
        const under = rowFor(list, before.id);
        mouseClick(under, 200, 70);
        tryCompare(EmailService, "selectedEmailId", before.id);
    }

    // A batch of mail landing all around the rows on screen, a few messages (placed row by row) or
    // many (the list built again) while the reader has a message chosen in the middle of a long
    // list: the chosen row stays under the pointer and stays the list's current row.
    function test_batchKeepsPlaceAndSelection_data() {
        return [{ tag: "a few messages", count: 5 }, { tag: "a wide batch", count: 400 }];
    }

    function test_batchKeepsPlaceAndSelection(data) {
        MailFixture.fillMailbox(1000, 20);
        const list = makeList();
        const view = findChild(list, "emailListView");
        view.positionViewAtIndex(500, ListView.Beginning);
        view.contentY += 37;
        waitForRendering(list);
        const chosen = list.model.idAt(MailFixture.rowIndexNear(view, 40, 300));
        const row = rowFor(list, chosen);
        mouseClick(row, 200, row.height / 2);
        tryCompare(EmailService, "selectedEmailId", chosen);
        compare(list.model.idAt(view.currentIndex), chosen);
        const offset = Math.round(row.y - view.contentY);

        // Between the rows from m480 on: above, among and below the rows on screen.
        MailFixture.addBatch("b", data.count, 20 * 480 + 10, 20);
        tryCompare(list.model, "count", 1000 + data.count);
        tryVerify(() => !view.anchorHeld); // the view has put the row back
        view.forceLayout();
        const after = rowFor(list, chosen);
        verify(after !== null);
        compare(Math.round(after.y - view.contentY), offset);
        compare(list.model.idAt(view.currentIndex), chosen);
        compare(EmailService.selectedEmailId, chosen);
    }

    // With the pointer over one row and another chosen, a wide batch that builds the list again
    // leaves the row under the pointer where it was: the pointer comes before the current row.
    function test_wideBatchKeepsTheRowUnderThePointer() {
        MailFixture.fillMailbox(1000, 20);
        const list = makeList();
        const view = findChild(list, "emailListView");
        view.positionViewAtIndex(500, ListView.Beginning);
        view.contentY += 37;
        waitForRendering(list);
        const chosen = list.model.idAt(MailFixture.rowIndexNear(view, 40, 100));
        const chosenRow = rowFor(list, chosen);
        mouseClick(chosenRow, 200, chosenRow.height / 2);
        tryCompare(EmailService, "selectedEmailId", chosen);
        const under = list.model.idAt(MailFixture.rowIndexNear(view, 200, 500));
        verify(under !== chosen, under);
        const underRow = rowFor(list, under);
        const at = underRow.mapToItem(testCase, 200, underRow.height / 2);
        mouseMove(testCase, at.x, at.y);
        const offset = Math.round(underRow.y - view.contentY);

        MailFixture.addBatch("b", 400, 20 * 480 + 10, 20);
        tryCompare(list.model, "count", 1400);
        tryVerify(() => !view.anchorHeld); // the view has put the row back
        view.forceLayout();
        compare(Math.round(rowFor(list, under).y - view.contentY), offset);
        compare(list.model.idAt(view.currentIndex), chosen);
    }

    // At the top of the list with the pointer over a row: new mail above it, a row above it pinned
    // (which opens a new group heading) and one above it trashed leave that row under the pointer.
    function test_rowUnderThePointerStays() {
        MailFixture.fillMailbox(30, 5);
        const list = makeList();
        const view = findChild(list, "emailListView");
        // The row nearest below 330 px (a day's heading may lie there), the
        // pointer over its middle.
        const underRow = rowFor(list, list.model.idAt(MailFixture.rowIndexNear(view, 200, 330)));
        const point = underRow.mapToItem(view, 200, underRow.height / 2);
        const at = view.mapToItem(testCase, point.x, point.y);
        mouseMove(testCase, at.x, at.y);
        const idUnder = () => {
            view.forceLayout();
            return list.model.idAt(view.indexAt(200, view.contentY + point.y));
        };
        const under = idUnder();
        verify(under !== "m0" && under !== "m1", under);

        MailFixture.addEmail("new", ["INBOX"], 0);
        tryCompare(list.model, "count", 31);
        tryVerify(() => !view.anchorHeld); // the view has put the row back
        compare(idUnder(), under);

        EmailService.pin("m0");
        tryVerify(() => list.model.idAt(0) === "m0");
        tryVerify(() => !view.anchorHeld); // the view has put the row back
        compare(idUnder(), under);

        EmailService.trash("new");
        tryCompare(list.model, "count", 30);
        tryVerify(() => !view.anchorHeld); // the view has put the row back
        compare(idUnder(), under);
    }

    // At the top of the list, the row under the pointer going (with its day heading) leaves no
    // empty band above the rows that stay: the list begins at its first row.
    function test_firstRowGoingUnderThePointerLeavesNoGap() {
        MailFixture.fillMailbox(30, 5);
        EmailService.pin("m5");
        const list = makeList();
        const view = findChild(list, "emailListView");
        tryVerify(() => list.model.idAt(0) === "m5");
        verify(view.atYBeginning);
        const first = rowFor(list, "m5");
        const at = first.mapToItem(testCase, 200, first.height / 2);
        mouseMove(testCase, at.x, at.y);
        EmailService.trash("m5");
        tryCompare(list.model, "count", 29);
        tryVerify(() => !view.anchorHeld);
        view.forceLayout();
        // The top of the view shows the first row under its heading, not an empty band.
        verify(view.indexAt(200, view.contentY + 40) === 0, "contentY " + view.contentY + ", origin " + view.originY);
    }

    // The clicked row takes the keyboard: Delete and P act on it, and the arrows walk the list,
    // opening each message on the way.
    function test_keyboardFollowsTheClickedRow() {
        MailFixture.addEmail("a", ["INBOX"], 1);
        MailFixture.addEmail("b", ["INBOX"], 2);
        MailFixture.addEmail("c", ["INBOX"], 3);
        const list = makeList();
        mouseClick(rowFor(list, "b"), 200, 60);
        tryCompare(EmailService, "selectedEmailId", "b");
        keyClick(Qt.Key_Down);
        tryCompare(EmailService, "selectedEmailId", "c");
        keyClick(Qt.Key_Down); // the last row stays
        keyClick(Qt.Key_Up);
        keyClick(Qt.Key_Up);
        tryCompare(EmailService, "selectedEmailId", "a");
        keyClick(Qt.Key_P);
        tryVerify(() => MailFixture.tagsOf("a").indexOf("PINNED") >= 0);

        mouseClick(rowFor(list, "c"), 200, 60);
        tryCompare(EmailService, "selectedEmailId", "c");
        keyClick(Qt.Key_Delete);
        tryVerify(() => MailFixture.tagsOf("c").indexOf("TRASH") >= 0);
    }

    // A theme change is one animation: a row's colours are the theme's at every step, never a fade
    // of their own that lags behind the page.
    function test_rowsFollowTheThemeAtOnce() {
        MailFixture.addEmail("m", ["INBOX"], 1);
        const list = makeList();
        const row = findChild(rowFor(list, "m"), "emailPreview");
        const duration = Theme.animationDuration;
        Theme.animationDuration = 0;
        try {
            Theme.changeTheme();
            compare(row.color, Theme.current.background);
            compare(list.color, Theme.current.background);
            Theme.changeTheme();
            compare(row.color, Theme.current.background);
        } finally {
            Theme.animationDuration = duration;
        }
    }
}
