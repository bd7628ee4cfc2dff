import QtQuick
import Tovira

// The sender of a message on its own page: avatar, name and address.
Item {
    id: header

    property string senderName: ""
    property string receivedFrom: ""

    implicitHeight: 65 + 30

    AvatarWidget {
        id: avatar
        width: 65
        height: 65
        name: header.senderName
        address: header.receivedFrom
    }

    Column {
        anchors.left: avatar.right
        anchors.leftMargin: 20
        anchors.right: parent.right
        y: (65 - height) / 2
        spacing: 4

        SelectableText {
            objectName: "headerSenderName"
            width: parent.width
            text: header.senderName
            font.pixelSize: 18
            font.weight: Font.DemiBold
            color: Theme.current.primaryText
        }

        SelectableText {
            objectName: "headerSenderAddress"
            width: parent.width
            text: header.receivedFrom
            font.pixelSize: 14
            font.weight: Font.Medium
            color: Theme.current.secondaryText
        }
    }
}
