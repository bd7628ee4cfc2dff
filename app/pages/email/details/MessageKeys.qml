import QtQuick
import Tovira

// The keys of the open message, while the view that holds this item shows one: Ctrl+R replies,
// Ctrl+L forwards and Delete moves it to the trash. Delete is left alone while text is being edited
// and inside the message list, whose rows take it for themselves.
Item {
    id: keys

    property bool active: false
    readonly property bool live: keys.active && keys.visible
    readonly property var tags: EmailService.selectedEmail.tags || []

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
        enabled: keys.live && MessageActions.offersTrash(keys.tags)
                 && MessageActions.keyReachesOpenMessage(keys.Window.activeFocusItem)
        onActivated: MessageActions.trash()
    }
}
