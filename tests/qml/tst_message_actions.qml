import QtQuick
import QtTest
import QtQuick.Controls.Basic
import Tovira
import ToviraTest

// The actions on an open message (which show for which folder tags, what each does), their keys,
// and the desktop message view as one scrolling column with the quick reply at its foot.
TestCase {
    id: testCase
    name: "MessageActions"
    width: 1000
    height: 700
    when: windowShown
    visible: true

    Component {
        id: detailsComponent
        DesktopEmailDetails {
            width: testCase.width
            height: testCase.height
        }
    }

    Component {
        id: pageComponent
        EmailDetailsPage {
            width: 600
            height: 700
        }
    }

    Component {
        id: fieldComponent
        TextInput {
            width: 200
            height: 30
            text: "typing"
        }
    }

    SignalSpy {
        id: notices
        target: ToviraSnackbar
        signalName: "requested"
    }

    function init() {
        MailFixture.reset();
        ScreenSize.screenWidth = 1400;
        ScreenSize.screenHeight = 900;
        EmailService.setIsForwardingEmail(false);
        EmailService.setIsReplyingEmail(false);
        EmailService.setIsComposeSelected(false);
        RouteService.resetTo("/emails");
        notices.clear();
    }

    // Opens a message with these tags in the desktop view and gives the view.
    function openInDetails(tags) {
        MailFixture.addEmail("m", tags, 1, "Quarterly");
        EmailService.openEmail("m");
        tryCompare(EmailService, "selectedEmailId", "m");
        const view = createTemporaryObject(detailsComponent, testCase);
        waitForRendering(view);
        return view;
    }

    function shown(view, name) {
        const item = findChild(view, name);
        return item !== null && item.visible;
    }

    function clickItem(item) {
        mouseClick(item, item.width / 2, item.height / 2);
    }

    function test_actionsByTags_data() {
        return [
            { tag: "inbox", tags: ["INBOX"], trash: true, move: false },
            { tag: "inbox pinned reply", tags: ["INBOX", "PINNED", "REPLY"], trash: true, move: false },
            { tag: "trash", tags: ["TRASH"], trash: false, move: true },
            { tag: "sent", tags: ["SENT"], trash: true, move: true },
            { tag: "no tags", tags: [], trash: true, move: true },
            { tag: "inbox and trash", tags: ["INBOX", "TRASH"], trash: false, move: false }
        ];
    }

    // Desktop header and narrow page offer the same actions for the same message.
    function test_actionsByTags(data) {
        const view = openInDetails(data.tags);
        const page = createTemporaryObject(pageComponent, testCase);
        waitForRendering(page);
        for (const where of [view, page]) {
            verify(shown(where, "replyAction"));
            verify(shown(where, "forwardAction"));
            compare(shown(where, "trashAction"), data.trash, "Trash");
            compare(shown(where, "moveAction"), data.move, "Move");
        }
        compare(findChild(view, "replyAction").label, "Reply");
        compare(findChild(view, "forwardAction").label, "Forward");
    }

    function test_replyAndForwardOpenCompose_data() {
        return [
            { tag: "reply", action: "replyAction", replying: true, forwarding: false },
            { tag: "forward", action: "forwardAction", replying: false, forwarding: true }
        ];
    }

    function test_replyAndForwardOpenCompose(data) {
        const view = openInDetails(["INBOX"]);
        clickItem(findChild(view, data.action));
        compare(EmailService.isComposeSelected, true);
        compare(EmailService.isReplyingEmail, data.replying);
        compare(EmailService.isForwardingEmail, data.forwarding);
        compare(MailFixture.requests(), [], "nothing is sent by opening the form");
    }

    function test_trashClosesTheView() {
        const view = openInDetails(["INBOX", "UNREAD", "PINNED"]);
        clickItem(findChild(view, "trashAction"));
        tryCompare(EmailService, "selectedEmailId", "");
        verify(findChild(view, "noEmailSelected").visible);
        verify(MailFixture.requests().indexOf("PUT /email/trash/m") < 0, "held while its notice offers Undo");
        MailFixture.sendHeldChange();
        tryVerify(() => MailFixture.requests().indexOf("PUT /email/trash/m") >= 0);
        compare(MailFixture.tagsOf("m"), ["TRASH"]);
    }

    function test_moveToInboxFromTheTrash() {
        const view = openInDetails(["TRASH"]);
        const face = findChild(view, "moveAction");
        clickItem(face);
        const menu = findChild(face, "moveMenu");
        tryCompare(menu, "opened", true);
        const entry = findChild(menu.contentItem, "moveToInboxEntry");
        compare(entry.label, "Inbox");
        compare(entry.height, 48);
        // The pop-up stays inside the window even though it opens to the right of the face.
        const box = entry.mapToItem(null, 0, 0);
        verify(box.x + entry.width <= testCase.width, "the pop-up is inside the window");
        clickItem(entry);
        tryCompare(EmailService, "selectedEmailId", "");
        verify(!menu.opened);
        MailFixture.sendHeldChange();
        tryVerify(() => MailFixture.requests().indexOf("PUT /email/move/inbox/m") >= 0);
        compare(MailFixture.tagsOf("m"), ["INBOX"]);
    }

    function test_moveMenuByKeyboardAndOtherValues() {
        const view = openInDetails(["SENT"]);
        const face = findChild(view, "moveAction");
        face.forceActiveFocus();
        keyClick(Qt.Key_Space);
        const menu = findChild(face, "moveMenu");
        tryCompare(menu, "opened", true);
        keyClick(Qt.Key_Escape);
        tryCompare(menu, "opened", false);
        compare(EmailService.selectedEmailId, "m", "closing the pop-up moves nothing");

        MessageActions.onMoveSelected(2);
        wait(20);
        compare(EmailService.selectedEmailId, "m", "only the Inbox entry's value moves");

        face.forceActiveFocus();
        keyClick(Qt.Key_Return);
        tryCompare(menu, "opened", true);
        keyClick(Qt.Key_Return);
        tryCompare(EmailService, "selectedEmailId", "");
        MailFixture.sendHeldChange();
        tryVerify(() => MailFixture.tagsOf("m").length === 1 && MailFixture.tagsOf("m")[0] === "INBOX");
    }

    function test_composeWithAiOnlyAnnounces() {
        const view = openInDetails(["INBOX"]);
        const button = findChild(view, "composeWithAiButton");
        compare(findChild(button, "outlinedLabel").text, "Compose with AI");
        clickItem(button);
        compare(notices.count, 1);
        compare(notices.signalArguments[0][0], ToviraSnackbar.Info);
        compare(notices.signalArguments[0][1], "Coming soon!");
        compare(EmailService.selectedEmailId, "m");
        compare(EmailService.isComposeSelected, false);
        compare(MailFixture.requests(), []);
    }

    function test_keys_data() {
        return [
            { tag: "Ctrl+R replies", key: Qt.Key_R, modifiers: Qt.ControlModifier, replying: true, forwarding: false, trashed: false },
            { tag: "Ctrl+L forwards", key: Qt.Key_L, modifiers: Qt.ControlModifier, replying: false, forwarding: true, trashed: false },
            { tag: "Delete trashes", key: Qt.Key_Delete, modifiers: Qt.NoModifier, replying: false, forwarding: false, trashed: true }
        ];
    }

    function test_keys(data) {
        const view = openInDetails(["INBOX"]);
        view.forceActiveFocus();
        keyClick(data.key, data.modifiers);
        compare(EmailService.isReplyingEmail, data.replying);
        compare(EmailService.isForwardingEmail, data.forwarding);
        compare(EmailService.isComposeSelected, data.replying || data.forwarding);
        if (data.trashed) {
            tryCompare(EmailService, "selectedEmailId", "");
            compare(MailFixture.tagsOf("m"), ["TRASH"]);
        } else {
            compare(EmailService.selectedEmailId, "m");
        }
    }

    // Delete belongs to a text field while one is being edited, and to nothing for a trashed message.
    function test_deleteIsLeftToTextFields() {
        const view = openInDetails(["INBOX"]);
        const field = createTemporaryObject(fieldComponent, testCase);
        field.forceActiveFocus();
        field.cursorPosition = 0;
        keyClick(Qt.Key_Delete);
        compare(field.text, "yping");
        wait(20);
        compare(EmailService.selectedEmailId, "m");
        compare(MailFixture.tagsOf("m"), ["INBOX"]);
    }

    function test_deleteInTheTrashDoesNothing() {
        const view = openInDetails(["TRASH"]);
        view.forceActiveFocus();
        keyClick(Qt.Key_Delete);
        wait(20);
        compare(EmailService.selectedEmailId, "m");
        compare(notices.count, 0, "no \"already in trash\" notice either");
    }

    function test_keysNeedAnOpenMessage() {
        MailFixture.addEmail("m", ["INBOX"], 1);
        const view = createTemporaryObject(detailsComponent, testCase);
        waitForRendering(view);
        view.forceActiveFocus();
        keyClick(Qt.Key_R, Qt.ControlModifier);
        keyClick(Qt.Key_Delete);
        compare(EmailService.isComposeSelected, false);
        compare(MailFixture.tagsOf("m"), ["INBOX"]);
    }

    // A long body scrolls inside one column: nothing above the quick reply is clipped, the scroll bar
    // shows, and at the end the quick reply and its bar are in view.
    function test_longBodyScrollsToTheQuickReply() {
        MailFixture.addEmail("m", ["INBOX"], 1, "Long");
        let text = "";
        for (let line = 1; line <= 120; ++line)
            text += "Line " + line + " of a long message.\n";
        MailFixture.setTextData("m", text + "The last line.");
        EmailService.openEmail("m");
        tryCompare(EmailService, "selectedEmailId", "m");
        const view = createTemporaryObject(detailsComponent, testCase);
        waitForRendering(view);

        const scroller = findChild(view, "detailsScroller");
        const body = findChild(view, "emailBody");
        const area = findChild(view, "quickReplyArea");
        const menu = findChild(view, "desktopBottomMenu");
        // The body lays itself out a few blocks a frame: measured once it is all there.
        tryVerify(() => body.complete, 20000);
        verify(scroller.contentHeight > scroller.height);
        verify(findChild(view, "detailsScrollBar").visible);
        compare(findChild(view, "detailsScrollBar").policy, ScrollBar.AlwaysOn);
        verify(body.height >= body.implicitHeight, "the body takes its whole height");
        const bodyEnd = body.mapToItem(area, 0, body.height).y;
        verify(bodyEnd <= 0, "the quick reply comes after the body");

        // The end is where the content ends once it is laid out: a part below the body may still
        // grow it a frame later, and a user scrolling to the end then meets the new end.
        const barInView = () => menu.mapToItem(scroller, 0, 0).y + menu.height <= scroller.height + 0.5;
        const replyInView = () => area.mapToItem(scroller, 0, 0).y >= 0;
        tryVerify(() => {
            scroller.contentY = scroller.contentHeight - scroller.height;
            return barInView() && replyInView();
        }, 5000, "at the end");
        waitForRendering(view);
        scroller.contentY = scroller.contentHeight - scroller.height;
        verify(barInView(), "the bar is in view at the end");
        verify(replyInView(), "the quick reply is in view at the end");

        // Another message starts at its top.
        MailFixture.addEmail("n", ["INBOX"], 2, "Other");
        EmailService.openEmail("n");
        tryCompare(EmailService, "selectedEmailId", "n");
        tryCompare(scroller, "contentY", 0);
    }

    // A short message keeps the quick reply at the foot of the panel and does not scroll.
    function test_shortMessageQuickReplyAtTheFoot() {
        const view = openInDetails(["INBOX"]);
        const scroller = findChild(view, "detailsScroller");
        const menu = findChild(view, "desktopBottomMenu");
        compare(scroller.contentHeight, scroller.height);
        const menuEnd = menu.mapToItem(scroller, 0, menu.height).y;
        fuzzyCompare(menuEnd, scroller.height, 1);
    }

    function test_narrowActionsScrollSideways() {
        MailFixture.addEmail("m", ["SENT"], 1);
        EmailService.openEmail("m");
        tryCompare(EmailService, "selectedEmailId", "m");
        const page = createTemporaryObject(pageComponent, testCase, { width: 240 });
        waitForRendering(page);
        const strip = findChild(page, "pageActions");
        verify(strip.contentWidth > strip.width);
        compare(findChild(strip, "actionsScrollBar").policy, ScrollBar.AlwaysOn);
        strip.contentX = strip.contentWidth - strip.width;
        const move = findChild(strip, "moveAction");
        verify(move.mapToItem(strip, 0, 0).x + move.width <= strip.width + 0.5);
    }
    // ---- the quick reply ----

    function typeText(text) {
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i]);
    }

    function editorOf(view) {
        return findChild(view, "textEditor");
    }

    function test_quickReplySendsAndEmpties_data() {
        return [
            { tag: "button", byKey: false },
            { tag: "Ctrl+Return", byKey: true }
        ];
    }

    function test_quickReplySendsAndEmpties(data) {
        MailFixture.signIn(["me@gmail.com"]);
        const view = openInDetails(["INBOX"]);
        const editor = editorOf(view);
        mouseClick(editor.textArea, 20, 10);
        typeText("Thanks");
        compare(TextEditorController.plainText(), "Thanks\n");
        if (data.byKey)
            keyClick(Qt.Key_Return, Qt.ControlModifier);
        else
            clickItem(findChild(view, "quickReplyButton"));
        tryVerify(() => MailFixture.requests().indexOf("POST /email/m/reply") >= 0);
        tryCompare(TextEditorController, "isEmpty", true);
        compare(EmailService.selectedEmailId, "m", "the message stays open");
        compare(notices.signalArguments[notices.count - 1][1], "Email replied successfully.");
    }

    function test_quickReplyRefusesAnEmptyEditor() {
        const view = openInDetails(["INBOX"]);
        clickItem(findChild(view, "quickReplyButton"));
        compare(notices.count, 1);
        compare(notices.signalArguments[0][0], ToviraSnackbar.Error);
        compare(notices.signalArguments[0][1], "Nothing to send: write a reply or attach a file.");
        wait(20);
        compare(MailFixture.requests().filter(r => r.indexOf("/reply") >= 0), []);
    }

    // Files picked for the reply show as a strip above the editor, and go with the reply.
    function test_pickedFilesAboveTheEditor() {
        const view = openInDetails(["INBOX"]);
        const files = findChild(view, "quickReplyFiles");
        verify(!files.visible);
        MailFixture.attachFile("plan.pdf", 1500000, "application/pdf");
        tryCompare(files, "visible", true);
        compare(findChild(files, "attachmentsHeading").text, "1 Attachments");
        const editorPlace = findChild(view, "quickReplyEditorPlace");
        tryVerify(() => files.mapToItem(editorPlace, 0, files.height).y <= 0.5, 5000, "the strip is above the editor");
        clickItem(findChild(view, "quickReplyButton"));
        tryVerify(() => MailFixture.requests().indexOf("POST /email/m/reply") >= 0);
        tryCompare(files, "visible", false);
        compare(EmailService.uploadedFiles.length, 0);
    }

    // The editor starts 200 high; dragging its top strip up makes it taller, down shorter, within
    // 100 and half the window's height.
    function test_editorResizesByItsTopStrip() {
        ScreenSize.screenHeight = 700;
        const view = openInDetails(["INBOX"]);
        const place = findChild(view, "quickReplyEditorPlace");
        const strip = findChild(view, "editorTopStrip");
        compare(place.height, 200);
        // The pointer is moved in window steps: the strip itself moves while the editor grows.
        function drag(dy) {
            const start = strip.mapToItem(view, 50, 5);
            mousePress(view, start.x, start.y);
            const steps = 10;
            for (let i = 1; i <= steps; ++i)
                mouseMove(view, start.x, start.y + dy * i / steps);
            mouseRelease(view, start.x, start.y + dy);
        }
        drag(-100);
        tryCompare(place, "height", 300);
        drag(-400);
        tryCompare(place, "height", 350);
        drag(600);
        tryCompare(place, "height", 100);
    }
}
