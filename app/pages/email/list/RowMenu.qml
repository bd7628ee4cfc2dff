import QtQuick
import QtQuick.Controls.Basic
import Tovira

// The menu of a message row, on a right click or the Menu key: Open, Reply, Forward, Pin or Unpin,
// Trash, and Move to the inbox for a message that is not there. One menu serves every row of the
// list; `openFor` fills it with the row's message.
Menu {
    id: menu
    objectName: "rowMenu"

    property string emailId: ""
    property bool isTrashed: false
    property bool isPinned: false
    property bool inInbox: true

    function openFor(row, at) {
        menu.emailId = row.emailId;
        menu.isTrashed = row.isTrashed;
        menu.isPinned = row.isPinned;
        menu.inInbox = (row.tags || []).indexOf("INBOX") >= 0;
        menu.popup(row, at.x, at.y);
    }

    palette.window: Theme.current.surface
    palette.windowText: Theme.current.primaryText
    palette.midlight: Theme.current.hoverBackground
    palette.light: Theme.current.surface
    palette.dark: Theme.current.separator
    palette.text: Theme.current.primaryText
    palette.buttonText: Theme.current.primaryText
    palette.highlightedText: Theme.current.primaryText

    MenuItem {
        objectName: "rowMenuOpen"
        text: qsTr("Open")
        onTriggered: MailActions.onEmailPreviewClick(menu.emailId, ScreenSize.screenWidth)
    }

    MenuItem {
        objectName: "rowMenuReply"
        text: qsTr("Reply")
        onTriggered: MessageActions.replyTo(menu.emailId)
    }

    MenuItem {
        objectName: "rowMenuForward"
        text: qsTr("Forward")
        onTriggered: MessageActions.forwardOf(menu.emailId)
    }

    MenuItem {
        objectName: "rowMenuPin"
        text: menu.isPinned ? qsTr("Unpin") : qsTr("Pin")
        enabled: !menu.isTrashed
        onTriggered: {
            if (menu.isPinned)
                MessageUndo.unpin(menu.emailId);
            else
                MessageUndo.pin(menu.emailId);
        }
    }

    MenuItem {
        objectName: "rowMenuTrash"
        text: qsTr("Trash")
        enabled: !menu.isTrashed
        onTriggered: MessageUndo.trash(menu.emailId)
    }

    MenuItem {
        objectName: "rowMenuMove"
        text: qsTr("Move to Inbox")
        enabled: !menu.inInbox
        onTriggered: MessageUndo.moveToInbox(menu.emailId)
    }
}
