import QtQuick
import QtQuick.Controls.Basic
import Tovira

// The Move pop-up of the message actions: one entry, "Inbox", that moves the open message there.
// It stays inside the window, and takes the keyboard focus so Return or Space chooses the entry and
// Escape closes it.
Popup {
    id: menu

    objectName: "moveMenu"
    width: 180
    padding: 0
    margins: 8
    modal: false
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    function choose(value) {
        menu.close();
        MessageActions.onMoveSelected(value);
    }

    onOpened: inboxEntry.forceActiveFocus()

    background: Rectangle {
        radius: 10
        color: Theme.current.surface
        border.width: 1
        border.color: Theme.current.fieldLine

        // A soft shadow under the card.
        Rectangle {
            z: -1
            anchors.fill: parent
            anchors.topMargin: 3
            anchors.leftMargin: 1
            anchors.rightMargin: -1
            anchors.bottomMargin: -3
            radius: 10
            color: "#33000000"
        }
    }

    contentItem: Column {
        topPadding: 6
        bottomPadding: 6

        ToviraIconButtonWidget {
            id: inboxEntry
            objectName: "moveToInboxEntry"
            readonly property int value: 1
            width: menu.width
            height: 48
            leftPadding: 16
            rightPadding: 16
            iconData: ToviraIcons.email
            label: qsTr("Inbox")
            pointerCursor: Qt.PointingHandCursor
            tapAction: () => menu.choose(inboxEntry.value)
        }
    }
}
