import QtQuick
import Tovira

// The keys that work all over the signed-in window: Ctrl+N writes a new message, Ctrl+1 to Ctrl+5
// choose the five folders, Ctrl+Z takes back the last change to a message, Ctrl+Q quits and "?"
// lists every key. The keys of the open message and of the list live with those views. None of
// these reaches past a text field that is being typed in or an open pop-up.
Item {
    id: keys
    objectName: "appKeys"

    readonly property bool mailShown: RouteService.currentRoute.startsWith("/emails")
    readonly property var focusItem: keys.Window.activeFocusItem
    readonly property bool typing: MessageActions.isEditingText(keys.focusItem)
    readonly property bool inPopup: MessageActions.isInPopup(keys.focusItem)
    readonly property bool free: !keys.typing && !keys.inPopup
    readonly property alias help: help
    readonly property alias deleteDialog: deleteDialog

    width: 0
    height: 0

    Shortcut {
        objectName: "newMessageKey"
        sequence: "Ctrl+N"
        enabled: keys.mailShown && !keys.inPopup
        onActivated: ShellActions.requestNewMessage()
    }

    Shortcut {
        sequence: "Ctrl+1"
        enabled: keys.mailShown && !keys.inPopup
        onActivated: MailActions.chooseFolderAt(0)
    }

    Shortcut {
        sequence: "Ctrl+2"
        enabled: keys.mailShown && !keys.inPopup
        onActivated: MailActions.chooseFolderAt(1)
    }

    Shortcut {
        sequence: "Ctrl+3"
        enabled: keys.mailShown && !keys.inPopup
        onActivated: MailActions.chooseFolderAt(2)
    }

    Shortcut {
        sequence: "Ctrl+4"
        enabled: keys.mailShown && !keys.inPopup
        onActivated: MailActions.chooseFolderAt(3)
    }

    Shortcut {
        sequence: "Ctrl+5"
        enabled: keys.mailShown && !keys.inPopup
        onActivated: MailActions.chooseFolderAt(4)
    }

    Shortcut {
        objectName: "undoKey"
        sequence: "Ctrl+Z"
        enabled: MessageUndo.canUndo && keys.free
        onActivated: MessageUndo.undo()
    }

    Shortcut {
        objectName: "quitKey"
        sequence: "Ctrl+Q"
        onActivated: ShellActions.quit()
    }

    Shortcut {
        objectName: "helpKey"
        // "?" arrives with Shift held on most keyboards.
        sequences: ["?", "Shift+?"]
        enabled: keys.free
        onActivated: help.open()
    }

    KeysHelp {
        id: help
    }

    DeleteForGoodDialog {
        id: deleteDialog
    }

    Connections {
        target: MessageActions
        function onDeleteForGoodRequested(id) {
            deleteDialog.ask(id);
        }
    }
}
