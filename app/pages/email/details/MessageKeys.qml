import QtQuick
import Tovira

// The keys of the open message, while the view that holds this item shows one: Ctrl+R replies,
// Ctrl+L forwards, Delete moves it to the trash, Shift+Delete asks to delete it for good, P pins or
// unpins it and Escape closes it (`closed` tells the view). Delete, Shift+Delete and P are left alone
// while text is being edited and inside the message list, whose rows take them for themselves;
// Escape is left to a pop-up that has the focus and to the editors.
Item {
    id: keys

    property bool active: false
    readonly property bool live: keys.active && keys.visible
    readonly property var tags: EmailService.selectedEmail.tags || []
    readonly property var focusItem: keys.Window.activeFocusItem
    readonly property bool reachesMessage: MessageActions.keyReachesOpenMessage(keys.focusItem)

    // Escape was pressed with the message open.
    signal closed()

    objectName: "messageKeys"
    width: 0
    height: 0

    Shortcut {
        objectName: "replyKey"
        sequence: "Ctrl+R"
        enabled: keys.live
        onActivated: MessageActions.reply()
    }

    Shortcut {
        objectName: "forwardKey"
        sequence: "Ctrl+L"
        enabled: keys.live
        onActivated: MessageActions.forward()
    }

    Shortcut {
        objectName: "trashKey"
        sequence: "Delete"
        enabled: keys.live && MessageActions.offersTrash(keys.tags) && keys.reachesMessage
        onActivated: MessageActions.trash()
    }

    Shortcut {
        objectName: "deleteForGoodKey"
        sequence: "Shift+Delete"
        enabled: keys.live && keys.reachesMessage
        onActivated: MessageActions.askDeleteForGood("")
    }

    Shortcut {
        objectName: "pinKey"
        sequence: "P"
        enabled: keys.live && MessageActions.offersTrash(keys.tags) && keys.reachesMessage
        onActivated: MessageActions.togglePin()
    }

    Shortcut {
        objectName: "closeKey"
        sequence: "Escape"
        enabled: keys.live && !MessageActions.isEditingText(keys.focusItem) && !MessageActions.isInPopup(keys.focusItem)
        onActivated: keys.closed()
    }
}
