import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tovira

// The list of keys, shown over the window on "?". Escape, "?" again or a click beside it closes it.
Popup {
    id: help
    objectName: "keysHelp"

    readonly property var keys: [
        { key: "Ctrl+N", does: qsTr("New message") },
        { key: "Ctrl+R", does: qsTr("Reply to the open message") },
        { key: "Ctrl+L", does: qsTr("Forward the open message") },
        { key: "Delete", does: qsTr("Move to the trash (in the trash: delete for good)") },
        { key: "Shift+Delete", does: qsTr("Delete for good, after asking") },
        { key: "Ctrl+Z", does: qsTr("Undo the last trash, move, delete or pin") },
        { key: "P", does: qsTr("Pin or unpin") },
        { key: "Up, Down, K, J", does: qsTr("Previous or next message in the list") },
        { key: "Enter", does: qsTr("Open the message") },
        { key: "Escape", does: qsTr("Back, or close the open message or pop-up") },
        { key: "/", does: qsTr("Search") },
        { key: "Ctrl+1 … Ctrl+5", does: qsTr("Inbox, Draft, Sent, Trash, Spam") },
        { key: "Ctrl+Q", does: qsTr("Quit") },
        { key: "?", does: qsTr("Show or hide this list") }
    ]

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(520, parent ? parent.width - 40 : 520)
    height: Math.min(implicitHeight, parent ? parent.height - 40 : implicitHeight)
    modal: true
    focus: true
    padding: 24
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    background: Rectangle {
        color: Theme.current.surface
        radius: 10
        border.color: Theme.current.separator
    }

    contentItem: Flickable {
        implicitHeight: table.implicitHeight
        contentHeight: table.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: table
            width: parent.width
            spacing: 8

            Text {
                text: qsTr("Keys")
                font.pixelSize: 18
                font.weight: Font.Bold
                color: Theme.current.primaryText
                bottomPadding: 6
            }

            Repeater {
                model: help.keys

                Row {
                    required property var modelData
                    objectName: "keyRow"
                    width: table.width
                    spacing: 16

                    Text {
                        width: 150
                        text: parent.modelData.key
                        textFormat: Text.PlainText
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        color: Theme.current.titleText
                    }

                    Text {
                        width: parent.width - 166
                        text: parent.modelData.does
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 15
                        color: Theme.current.secondaryText
                    }
                }
            }
        }
    }

    Shortcut {
        // "?" arrives with Shift held on most keyboards.
        sequences: ["?", "Shift+?"]
        enabled: help.opened
        onActivated: help.close()
    }
}
