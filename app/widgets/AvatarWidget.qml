import QtQuick
import Tovira

// The placeholder avatar: a plain black disc of radius 20 in the middle of its box. It shows no
// picture or initials yet, whatever size the caller gives.
Item {
    implicitWidth: 40
    implicitHeight: 40

    Accessible.role: Accessible.Graphic
    Accessible.name: qsTr("Account")

    Rectangle {
        objectName: "avatarDisc"
        anchors.centerIn: parent
        width: 40
        height: 40
        radius: 20
        color: "black"
        antialiasing: true
    }
}
