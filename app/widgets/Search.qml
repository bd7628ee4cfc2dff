pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Tovira

// The search field at the top of the message list and in the narrow top bar. Its label stays inside
// and never floats. It has no border line, focused or not: the caret shows where typing goes.
// Nothing reads it yet: typing changes nothing else on the screen.
Item {
    id: root

    readonly property alias text: field.text

    implicitWidth: 400 + 2 * 20
    implicitHeight: 48

    Rectangle {
        id: box
        objectName: "searchBox"
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        radius: 8
        color: Theme.current.searchBackground
        border.width: 0

        Text {
            id: glyph
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: ToviraIcons.search
            font.family: ToviraIcons.family
            font.pixelSize: 25
            color: Theme.current.icon
        }

        TextField {
            id: field
            objectName: "searchField"
            anchors.left: glyph.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            background: null
            color: Theme.current.primaryText
            selectionColor: Theme.current.iconActive
            selectedTextColor: Theme.current.buttonForeground
            font.pixelSize: 16
            placeholderText: qsTr("Search")
            placeholderTextColor: Theme.current.secondaryText
            cursorDelegate: Rectangle {
                width: 2
                color: Theme.current.iconActive
                visible: field.activeFocus && field.cursorVisible
            }

            Accessible.name: qsTr("Search")
        }
    }
}
