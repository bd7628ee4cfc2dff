import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Tovira
import ToviraTest

// The desktop folder menu with its account selector, and the narrow folder tabs.
TestCase {
    id: testCase
    name: "FolderMenus"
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

    function init() {
        MailFixture.reset();
        EmailService.setSelectedEmailMenuValue(0);
        MailFixture.addEmail("m", ["INBOX", "TRASH"], 1);
    }

    function openMessage() {
        EmailService.openEmail("m");
        tryCompare(EmailService, "selectedEmailId", "m");
    }

    function test_folderEntries() {
        const menu = createTemporaryObject(mainMenuComponent, testCase);
        waitForRendering(menu);
        const titles = [];
        for (let i = 0; i < 5; ++i)
            titles.push(findChild(menu, "menuEntry" + i).title);
        compare(titles, ["Inbox", "Draft", "Sent", "Trash", "Spam"]);
        verify(findChild(menu, "menuEntry0").isSelected);
    }

    function test_trashChoosesTheFolderAndClosesTheMessage() {
        const menu = createTemporaryObject(mainMenuComponent, testCase);
        waitForRendering(menu);
        openMessage();
        const trash = findChild(menu, "menuEntry3");
        mouseClick(trash);
        compare(EmailService.selectedEmailMenu, 2);
        verify(trash.isSelected);
        verify(!findChild(menu, "menuEntry0").isSelected);
        tryCompare(EmailService, "selectedEmailId", "");
    }

    function test_keyboardChoosesAFolder() {
        const menu = createTemporaryObject(mainMenuComponent, testCase);
        waitForRendering(menu);
        const sent = findChild(menu, "menuEntry2");
        sent.forceActiveFocus(Qt.TabFocusReason);
        keyClick(Qt.Key_Space);
        compare(EmailService.selectedEmailMenu, 1);
    }

    function test_collapseHidesEntriesKeepsFolder() {
        const menu = createTemporaryObject(mainMenuComponent, testCase);
        waitForRendering(menu);
        openMessage();
        mouseClick(findChild(menu, "groupHeader"));
        const area = findChild(menu, "entriesArea");
        tryCompare(area, "height", 0);
        compare(EmailService.selectedEmailMenu, 0);
        tryCompare(EmailService, "selectedEmailId", "");
        mouseClick(findChild(menu, "groupHeader"));
        tryVerify(() => area.height > 100);
    }

    function test_accountPopup() {
        MailFixture.signIn(["one@example.org", "two@example.org", "three@example.org"]);
        const menu = createTemporaryObject(mainMenuComponent, testCase);
        waitForRendering(menu);
        const selector = findChild(menu, "accountSelector");
        compare(findChild(selector, "accountEmail").text, "one@example.org");
        compare(selector.otherAccounts, ["two@example.org", "three@example.org"]);
        mouseClick(selector);
        const popup = findChild(selector, "accountPopup");
        tryCompare(popup, "opened", true);
        verify(findChild(popup.contentItem, "importEmailPlace") !== null);
        // The first entry is the import button itself, which opens the import dialog.
        const importButton = findChild(popup.contentItem, "importEmailButton");
        verify(importButton !== null);
        compare(importButton.label, "Import Email");
        verify(importButton.visible && importButton.width > 100 && importButton.height > 30);
        let chosen = null;
        for (let i = 0; i < popup.contentItem.children.length; ++i) {
            const child = popup.contentItem.children[i];
            if (child.objectName === "accountEntry" && child.modelData === "three@example.org")
                chosen = child;
        }
        verify(chosen !== null);
        mouseClick(chosen);
        compare(UserService.selectedAccountEmail, "three@example.org");
        compare(findChild(selector, "accountEmail").text, "three@example.org");
        compare(selector.otherAccounts, ["one@example.org", "two@example.org"]);
    }

    function test_noUserOnlyImport() {
        const menu = createTemporaryObject(mainMenuComponent, testCase);
        compare(findChild(menu, "accountSelector").otherAccounts, []);
    }

    function test_mobileTabsLeaveTheFolder() {
        EmailService.setSelectedEmailMenuValue(2);
        const tabs = createTemporaryObject(tabsComponent, testCase);
        waitForRendering(tabs);
        compare(MailActions.mobileTab, 0);
        mouseClick(findChild(tabs, "tab2"));
        compare(MailActions.mobileTab, 2);
        compare(tabs.index, 2);
        compare(EmailService.selectedEmailMenu, 2);
        findChild(tabs, "tab0").forceActiveFocus(Qt.TabFocusReason);
        keyClick(Qt.Key_Space);
        compare(MailActions.mobileTab, 0);
    }

    // A long linked address is shown whole when the pop-up has room for it, and otherwise cut with
    // its full text in a tooltip.
    function test_longAccountsFitOrTellThemselves() {
        const shorter = "dana.whitfield-oyelaran.longname@example.org";
        const longer = "maximiliana.constanza.fernandez-oyarzabal.de-la-vega-y-montenegro@correo.example.org";
        MailFixture.signIn(["one@example.org", shorter, longer]);
        const menu = createTemporaryObject(mainMenuComponent, testCase);
        waitForRendering(menu);
        const selector = findChild(menu, "accountSelector");
        mouseClick(selector);
        const popup = findChild(selector, "accountPopup");
        tryCompare(popup, "opened", true);
        const entries = {};
        for (let i = 0; i < popup.contentItem.children.length; ++i) {
            const child = popup.contentItem.children[i];
            if (child.objectName === "accountEntry")
                entries[child.modelData] = child;
        }
        verify(!findChild(entries[shorter], "accountEntryText").truncated);
        const cut = entries[longer];
        verify(findChild(cut, "accountEntryText").truncated);
        mouseMove(cut, 20, cut.height / 2);
        tryVerify(() => cut.ToolTip.visible, 2000);
        compare(cut.ToolTip.text, longer);
    }
}
