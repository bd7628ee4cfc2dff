import QtQuick
import QtQuick.Controls.Basic
import Tovira

// One folder entry of the desktop menu: its icon, its name and its unread count, highlighted while
// selected.
AbstractButton {
    id: entry

    property string iconData: ""
    property string title: ""
    property bool isSelected: false
    property int menu: 0
    property int unread: 0

    implicitHeight: 30
    implicitWidth: row.implicitWidth
    focusPolicy: Qt.StrongFocus
    Accessible.name: unread > 0 ? qsTr("%1, %n unread", "", unread).arg(title) : title
    Accessible.role: Accessible.MenuItem
    Accessible.checked: isSelected
    Keys.onReturnPressed: entry.clicked()
    Keys.onEnterPressed: entry.clicked()

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    contentItem: Row {
        id: row
        spacing: 10

        Text {
            objectName: "entryIcon"
            anchors.verticalCenter: parent.verticalCenter
            text: entry.iconData
            font.family: ToviraIcons.family
            font.pixelSize: 25
            color: entry.isSelected ? Theme.current.iconActive : Theme.current.icon
        }

        Text {
            objectName: "entryTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: entry.title
            font.pixelSize: 16
            font.weight: Font.Medium
            color: entry.isSelected ? Theme.current.menuTextSelected : Theme.current.menuText
        }

        UnreadBadge {
            anchors.verticalCenter: parent.verticalCenter
            count: entry.unread
        }
    }

    background: null

    ToviraFocusRing {
        control: entry
        shown: entry.visualFocus
    }
}
