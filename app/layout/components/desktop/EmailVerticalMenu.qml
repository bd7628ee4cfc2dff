import QtQuick
import Tovira

// The desktop folder menu: one group, "Emails", with Inbox, Draft, Sent, Trash and Spam. The
// highlighted entry is the menu's own state; a folder tap, expanding or collapsing closes the open
// message once the frame is drawn.
Item {
    id: menu

    property int selectedMenuIndex: 0
    property int selectedChildIndex: 0
    property var expanded: [true, true]

    readonly property var entries: [
        { icon: ToviraIcons.email, title: qsTr("Inbox"), menu: 0, tag: "INBOX" },
        { icon: ToviraIcons.draftMenu, title: qsTr("Draft"), menu: 3, tag: "DRAFT" },
        { icon: ToviraIcons.sentMenu, title: qsTr("Sent"), menu: 1, tag: "SENT" },
        { icon: ToviraIcons.trash, title: qsTr("Trash"), menu: 2, tag: "TRASH" },
        { icon: ToviraIcons.spam, title: qsTr("Spam"), menu: 4, tag: "SPAM" }
    ]

    function handleIsSelected(position) {
        return menu.selectedMenuIndex === 0 && menu.selectedChildIndex === position;
    }

    function rebuilt() {
        Qt.callLater(MailActions.clearSelectedEmail);
    }

    function handleExpend(groupIndex) {
        const flags = menu.expanded.slice();
        flags[groupIndex] = !flags[groupIndex];
        menu.expanded = flags;
        menu.rebuilt();
    }

    function handleChildClick(position, groupIndex) {
        menu.selectedChildIndex = position;
        menu.selectedMenuIndex = groupIndex;
        menu.rebuilt();
    }

    // Ctrl+1 to Ctrl+5 choose a folder as a click on its entry does.
    Connections {
        target: MailActions
        function onFolderChosen(position) {
            menu.handleChildClick(position, 0);
        }
    }

    // Built anew (the window widened back to the desktop layout, or the mailbox got its first mail),
    // the menu leaves the open message alone: only a choice made in the menu closes it.
    implicitHeight: group.implicitHeight

    ToviraMenuItem {
        id: group
        objectName: "emailsGroup"
        width: menu.width
        title: qsTr("Emails")
        index: 0
        items: menu.entries
        isExpanded: menu.expanded[0]
        isSelected: menu.selectedMenuIndex === 0
        expendHandler: menu.handleExpend
        childClickHandler: menu.handleChildClick
        isChildSelected: menu.handleIsSelected
    }
}
