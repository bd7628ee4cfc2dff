import QtQuick
import QtQuick.Controls.Basic
import Tovira

// The Compose button. With no press action of its own it opens the mailbox's compose panel.
Item {
    id: root

    property var pressAction: null

    implicitWidth: 135
    implicitHeight: 35

    function press() {
        if (typeof root.pressAction === "function")
            root.pressAction.call(null);
        else
            ShellActions.selectCompose();
    }

    Button {
        id: button
        objectName: "composeButton"
        anchors.fill: parent
        focusPolicy: Qt.StrongFocus
        padding: 0

        Accessible.name: qsTr("Compose")
        Accessible.role: Accessible.Button

        onClicked: root.press()
        Keys.onReturnPressed: root.press()
        Keys.onEnterPressed: root.press()

        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }

        contentItem: Item {
            Row {
                anchors.centerIn: parent
                spacing: 5

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: ToviraIcons.compose
                    font.family: ToviraIcons.family
                    font.pixelSize: 18
                    color: Theme.current.buttonForeground
                }

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Compose")
                    font.pixelSize: 14
                    font.weight: Font.Bold
                    color: Theme.current.buttonForeground
                }
            }
        }

        background: Rectangle {
            radius: 5
            color: Theme.current.buttonBackground
            opacity: button.down ? 0.85 : 1

            ToviraFocusRing {
                shown: button.visualFocus
                cornerRadius: 5
            }
        }
    }
}
