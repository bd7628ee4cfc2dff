import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tovira

// Asks before a message is deleted for good (Shift+Delete). "Delete" (or Return) deletes it, with
// the usual few seconds to undo; "Cancel", Escape or a click beside the dialog keeps it.
Dialog {
    id: dialog
    objectName: "deleteForGoodDialog"

    property string emailId: ""

    function ask(id) {
        dialog.emailId = id;
        dialog.open();
    }

    function confirm() {
        const id = dialog.emailId;
        dialog.close();
        MessageActions.deleteForGood(id);
    }

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(360, parent ? parent.width - 40 : 360)
    modal: true
    focus: true
    padding: 24
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    background: Rectangle {
        color: Theme.current.surface
        radius: 10
        border.color: Theme.current.separator
    }

    contentItem: Column {
        spacing: 20

        Text {
            width: parent.width
            text: qsTr("Delete this message for good?")
            wrapMode: Text.Wrap
            font.pixelSize: 17
            font.weight: Font.DemiBold
            color: Theme.current.primaryText
        }

        Text {
            width: parent.width
            text: qsTr("It leaves every folder and cannot be found again once the notice has gone.")
            wrapMode: Text.Wrap
            font.pixelSize: 15
            color: Theme.current.secondaryText
        }

        Row {
            anchors.right: parent.right
            spacing: 15

            ToviraOutlinedButton {
                objectName: "cancelDelete"
                label: qsTr("Cancel")
                pressAction: () => dialog.close()
            }

            ToviraButton {
                id: confirmButton
                objectName: "confirmDelete"
                label: qsTr("Delete")
                pressAction: () => dialog.confirm()
            }
        }
    }

    onOpened: confirmButton.forceActiveFocus(Qt.PopupFocusReason)
}
