import QtQuick
import Tovira

// A sender's avatar: the initials of `name` (or of `address`) in white on a disc whose colour is
// drawn from the address, radius 20 in the middle of its box. Without a name or an address it is the
// plain black placeholder disc.
Item {
    id: avatar

    property string name: ""
    property string address: ""
    readonly property bool personal: name.length > 0 || address.length > 0

    implicitWidth: 40
    implicitHeight: 40

    Accessible.role: Accessible.Graphic
    Accessible.name: avatar.personal ? (avatar.name.length > 0 ? avatar.name : avatar.address) : qsTr("Account")

    Rectangle {
        objectName: "avatarDisc"
        anchors.centerIn: parent
        width: 40
        height: 40
        radius: 20
        color: avatar.personal ? AvatarLook.colorFor(avatar.address.length > 0 ? avatar.address : avatar.name) : "black"
        antialiasing: true

        Text {
            objectName: "avatarInitials"
            anchors.centerIn: parent
            visible: avatar.personal
            text: avatar.personal ? AvatarLook.initials(avatar.name, avatar.address) : ""
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 16
            font.weight: Font.DemiBold
        }
    }
}
