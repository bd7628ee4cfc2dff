pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Tovira

// The sender row: the "From:" button opens a menu of the user's other linked accounts; the address
// mail goes out from stands beside it.
Row {
    id: row

    required property ComposeController compose
    // The From button, first stop of the keyboard's walk through the form.
    readonly property Item button: fromButton

    objectName: "composeFromRow"
    spacing: 20

    ToviraOutlinedButton {
        id: fromButton
        objectName: "fromButton"
        label: qsTr("From:")
        pressAction: () => {
            senders.model = row.compose.senderChoices();
            menu.open();
        }
    }

    Text {
        objectName: "senderAddress"
        anchors.verticalCenter: parent.verticalCenter
        text: UserService.selectedAccountEmail
        textFormat: Text.PlainText
        color: Theme.current.secondaryText
        font.pixelSize: 15
    }

    Popup {
        id: menu
        objectName: "senderMenu"
        parent: fromButton
        x: 200
        y: 40
        padding: 0
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        background: Rectangle {
            radius: 10
            color: Theme.current.surface
            border.width: 1
            border.color: Theme.current.fieldLine
        }

        contentItem: Column {
            Repeater {
                id: senders
                model: []

                delegate: ItemDelegate {
                    id: entry

                    required property var modelData

                    objectName: "senderChoice"
                    height: 48
                    leftPadding: 20
                    rightPadding: 10
                    topPadding: 10
                    bottomPadding: 10
                    focusPolicy: Qt.StrongFocus
                    onClicked: {
                        row.compose.handleSelectEmail(entry.modelData.index);
                        menu.close();
                    }

                    contentItem: Text {
                        text: entry.modelData.email
                        textFormat: Text.PlainText
                        color: Theme.current.secondaryText
                        font.pixelSize: 15
                        verticalAlignment: Text.AlignVCenter
                    }

                    background: Rectangle {
                        radius: 10
                        color: entry.hovered || entry.visualFocus ? Theme.current.hoverBackground : "transparent"
                    }
                }
            }

            Text {
                visible: senders.count === 0
                padding: 15
                text: qsTr("No other linked account")
                textFormat: Text.PlainText
                color: Theme.current.secondaryText
                font.pixelSize: 14
            }
        }
    }
}
