import QtQuick
import Tovira

// The sender of the open message (name and address, both selectable), with the message actions at
// the right, and a rule below.
Column {
    id: header

    property string senderName: ""
    property string receivedFrom: ""

    spacing: 0

    Item {
        width: header.width
        height: 55

        AvatarWidget {
            width: 55
            height: 55
            name: header.senderName
            address: header.receivedFrom
        }

        Column {
            x: 75
            width: actionsPlace.x - x - 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 7

            SelectableText {
                objectName: "senderName"
                width: parent.width
                text: header.senderName
                font.pixelSize: 18
                font.weight: Font.DemiBold
                color: Theme.current.primaryText
            }

            SelectableText {
                objectName: "senderAddress"
                width: parent.width
                text: header.receivedFrom
                font.pixelSize: 14
                font.weight: Font.Medium
                color: Theme.current.secondaryText
            }
        }

        EmailDetailsMenuItems {
            id: actionsPlace
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, header.width * 0.6)
            height: 40
        }
    }

    Item { width: 1; height: 20 }
    ToviraSeparationLine { width: header.width }
    Item { width: 1; height: 20 }
}
