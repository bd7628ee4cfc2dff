import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Tovira
import ToviraTest

// The everyday conveniences on screen: unread counts beside the folders and on the narrow tabs, the
// folder keys, the list of keys on "?", the sender's avatar, the notice's "Undo" and the question
// before a deletion for good.
TestCase {
    id: testCase
    name: "DesktopConveniences"
    width: 1400
    height: 900
    when: windowShown
    visible: true

    Component {
        id: mainMenuComponent
        DesktopEmailMainMenu {
            width: 220
            height: 700
        }
    }

    Component {
        id: tabsComponent
        InboxMainNavBar {
            width: 900
        }
    }

    Component {
        id: keysComponent
        AppKeys {}
    }

    Component {
        id: overlayComponent
        NoticeOverlay {
            width: testCase.width
            height: testCase.height
        }
    }

    Component {
        id: listComponent
        EmailList {
            width: 380
            height: 800
        }
    }

    function init() {
        // A change a failed test left held must not reach the next test's mailbox.
        if (MessageUndo.canUndo)
            MessageUndo.undo();
        while (ToviraSnackbar.hasNotice)
            ToviraSnackbar.finishCurrent();
        MailFixture.reset();
        EmailService.setSelectedEmailMenuValue(0);
        RouteService.resetTo("/emails");
    }

    function badgeOf(item) {
        return findChild(item, "unreadBadge");
    }

    function test_unreadCountsFollowTheMailbox() {
        MailFixture.addEmail("a", ["INBOX", "UNREAD"], 1);
        MailFixture.addEmail("b", ["UNREAD", "INBOX", "PINNED"], 2);
        MailFixture.addEmail("c", ["INBOX"], 3);
        MailFixture.addEmail("s", ["SPAM", "UNREAD"], 4);
        const menu = createTemporaryObject(mainMenuComponent, testCase);
        const tabs = createTemporaryObject(tabsComponent, testCase, { y: 720 });
        waitForRendering(menu);

        const inbox = badgeOf(findChild(menu, "menuEntry0"));
        verify(inbox.visible);
        compare(findChild(inbox, "unreadNumber").text, "2");
        compare(findChild(badgeOf(findChild(menu, "menuEntry4")), "unreadNumber").text, "1");
        verify(!badgeOf(findChild(menu, "menuEntry1")).visible, "no badge without unread mail");
        compare(findChild(badgeOf(findChild(tabs, "tab0")), "unreadNumber").text, "2");
        compare(findChild(badgeOf(findChild(tabs, "tab1")), "unreadNumber").text, "1", "pinned and unread");
        compare(EmailService.unreadCounts.title, "Tovira (2)");

        // New mail counts at once; a trashed message leaves the count.
        MailFixture.addEmail("d", ["INBOX", "UNREAD"], 0);
        tryCompare(findChild(inbox, "unreadNumber"), "text", "3");
        MessageUndo.trash("a");
        tryCompare(findChild(inbox, "unreadNumber"), "text", "2");
        MessageUndo.undo();
        tryCompare(findChild(inbox, "unreadNumber"), "text", "3");
    }

    function test_ctrlDigitsChooseTheFolders() {
        MailFixture.addEmail("a", ["INBOX"], 1);
        const menu = createTemporaryObject(mainMenuComponent, testCase);
        const keys = createTemporaryObject(keysComponent, testCase);
        waitForRendering(menu);
        const folders = [0, 3, 1, 2, 4]; // Inbox, Draft, Sent, Trash, Spam
        for (let i = 4; i >= 0; --i) {
            keyClick(Qt.Key_1 + i, Qt.ControlModifier);
            compare(EmailService.selectedEmailMenu, folders[i], "Ctrl+" + (i + 1));
            verify(findChild(menu, "menuEntry" + i).isSelected);
        }
    }

    function test_questionMarkListsTheKeys() {
        const keys = createTemporaryObject(keysComponent, testCase);
        const help = keys.help;
        verify(!help.opened);
        keyClick(Qt.Key_Question, Qt.ShiftModifier);
        tryVerify(() => help.opened);
        const listed = help.keys.map(entry => entry.key);
        for (const key of ["Ctrl+N", "Ctrl+R", "Ctrl+L", "Delete", "Shift+Delete", "Ctrl+Z", "P", "Escape", "/", "Ctrl+Q", "?"])
            verify(listed.indexOf(key) >= 0, key);
        keyClick(Qt.Key_Escape);
        tryVerify(() => !help.opened);
    }

    function test_rowAvatarShowsTheSender() {
        MailFixture.addEmailJson({ "_id": "x", "tags": ["INBOX"], "received_from": "ana.lopez@example.org",
                                   "sender_name": "Ana López", "received_date": MailFixture.receivedDate(0),
                                   "subject": "Hello", "email_preview": "Hi" });
        MailFixture.addEmailJson({ "_id": "y", "tags": ["INBOX"], "received_from": "bob@example.org",
                                   "sender_name": "", "received_date": MailFixture.receivedDate(0),
                                   "subject": "Hi", "email_preview": "Yo" });
        const list = createTemporaryObject(listComponent, testCase);
        waitForRendering(list);
        tryVerify(() => findAllRows(list.listView).length === 2);
        const seen = {};
        for (const row of findAllRows(list.listView))
            seen[row.emailId] = findChild(row, "avatarInitials");
        compare(seen["x"].text, "AL");
        compare(seen["y"].text, "B");
        compare(seen["x"].color, Qt.color("white"));
        verify(seen["x"].parent.color !== Qt.color("black"));
    }

    function findAllRows(view) {
        const found = [];
        const walk = item => {
            if (item.objectName === "emailPreview")
                found.push(item);
            for (let i = 0; i < item.children.length; ++i)
                walk(item.children[i]);
        };
        walk(view.contentItem);
        return found;
    }

    // The notice of a trash carries "Undo"; pressing it puts the message back.
    function test_undoOnTheNotice() {
        MailFixture.addEmail("a", ["INBOX", "UNREAD"], 1);
        const overlay = createTemporaryObject(overlayComponent, testCase, { slideDuration: 50 });
        MessageUndo.trash("a");
        wait(50);
        compare(MailFixture.requests(), [], "the backend waits for the notice");
        const action = findChild(overlay, "noticeAction");
        tryVerify(() => action.visible && findChild(overlay, "noticeBar").y === 15);
        compare(action.text, "Undo");
        compare(ToviraSnackbar.text, "Email moved to trash.");
        mouseClick(findChild(overlay, "noticeActionArea"));
        verify(!MessageUndo.canUndo);
        verify(!ToviraSnackbar.hasNotice);
        compare(EmailService.unreadCounts.inbox, 1);
        wait(50);
        compare(MailFixture.requests(), []);
    }

    // Shift+Delete on a row asks first; Cancel keeps the message, Delete removes it from the list.
    function test_shiftDeleteAsksFirst() {
        MailFixture.addEmail("a", ["INBOX"], 1);
        const keys = createTemporaryObject(keysComponent, testCase);
        const list = createTemporaryObject(listComponent, testCase);
        waitForRendering(list);
        tryVerify(() => findAllRows(list.listView).length === 1);
        const row = findAllRows(list.listView)[0];
        row.forceActiveFocus(Qt.TabFocusReason);
        keyClick(Qt.Key_Delete, Qt.ShiftModifier);
        const dialog = keys.deleteDialog;
        tryVerify(() => dialog.opened);
        keyClick(Qt.Key_Escape);
        tryVerify(() => !dialog.opened);
        compare(EmailService.emails.count, 1);

        row.forceActiveFocus(Qt.TabFocusReason);
        keyClick(Qt.Key_Delete, Qt.ShiftModifier);
        tryVerify(() => dialog.opened);
        keyClick(Qt.Key_Return);
        tryCompare(EmailService.emails, "count", 0);
        compare(ToviraSnackbar.text, "Email deleted successfully.");
        MessageUndo.undo();
        compare(EmailService.emails.count, 1);
    }

    // A right click on a row opens its menu; Trash there trashes the message. The Menu key opens it
    // for the focused row, and Reply opens the message and the reply form.
    function test_rowMenu() {
        MailFixture.addEmail("a", ["INBOX", "PINNED"], 1);
        MailFixture.addEmail("t", ["TRASH"], 2);
        const list = createTemporaryObject(listComponent, testCase);
        waitForRendering(list);
        tryVerify(() => findAllRows(list.listView).length === 1);
        const row = findAllRows(list.listView)[0];
        mouseClick(row, 40, 40, Qt.RightButton);
        const menu = findChild(list, "rowMenu") || list.listView.rowMenu;
        tryVerify(() => menu && menu.opened);
        compare(menu.emailId, "a");
        compare(menu.itemAt(3).text, "Unpin");
        verify(!menu.itemAt(5).enabled, "already in the inbox");
        menu.itemAt(4).triggered();
        tryVerify(() => !menu.opened);
        verify(MessageUndo.canUndo, "held for its undo");
        tryCompare(list.model, "count", 0);
        MessageUndo.undo();

        tryCompare(list.model, "count", 1);
        tryVerify(() => findAllRows(list.listView).length === 1);
        const again = findAllRows(list.listView)[0];
        again.forceActiveFocus(Qt.TabFocusReason);
        keyClick(Qt.Key_Menu);
        tryVerify(() => menu.opened);
        menu.itemAt(1).triggered();
        tryCompare(EmailService, "selectedEmailId", "a");
        tryVerify(() => EmailService.isReplyingEmail && EmailService.isComposeSelected);
        EmailService.setIsComposeSelected(false);
        EmailService.setIsReplyingEmail(false);
    }
}
