import QtQuick
import Tovira

// A small pill with a number of unread messages; nothing while there are none. Past 999 it reads
// "999+".
Rectangle {
    id: badge
    objectName: "unreadBadge"

    property int count: 0

    visible: count > 0
    implicitHeight: 20
    implicitWidth: Math.max(implicitHeight, number.implicitWidth + 12)
    radius: height / 2
    color: Theme.current.buttonBackground
    Accessible.role: Accessible.StaticText
    Accessible.name: qsTr("%n unread", "", count)

    Text {
        id: number
        objectName: "unreadNumber"
        anchors.centerIn: parent
        text: badge.count > 999 ? "999+" : String(badge.count)
        font.pixelSize: 12
        font.weight: Font.Bold
        color: Theme.current.buttonForeground
    }
}
