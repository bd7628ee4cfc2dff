import QtQuick
import Tovira

// The folder menu's selection bar: a vertical rule 3 thick in a slot 30 wide, 40 high, full length.
Item {
    implicitWidth: 30
    implicitHeight: 40

    Rectangle {
        objectName: "selectedRule"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 3
        height: parent.height
        color: Theme.current.selectionMarker
    }
}
