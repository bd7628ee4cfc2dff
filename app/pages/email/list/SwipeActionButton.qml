import QtQuick
import QtQuick.Controls.Basic
import Tovira

// One action behind a message row: the icon over its label, on the surface colour.
AbstractButton {
    id: button

    property string iconData: ""

    focusPolicy: Qt.StrongFocus
    Accessible.name: text
    Accessible.role: Accessible.Button
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()

    background: Rectangle {
        color: Theme.current.surface
    }

    contentItem: Column {
        spacing: 4

        Item {
            width: 1
            height: (button.height - 55) / 2
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: button.iconData
            font.family: ToviraIcons.family
            font.pixelSize: 28
            color: Theme.current.icon
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: button.text
            font.pixelSize: 14
            font.weight: Font.Medium
            color: Theme.current.icon
        }
    }

    ToviraFocusRing {
        control: button
        gap: -3
        shown: button.visualFocus
    }
}
