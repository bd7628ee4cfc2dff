import QtQuick
import Tovira

// A rule 1 high across the width it is given.
Rectangle {
    implicitWidth: parent ? parent.width : 0
    implicitHeight: 1
    height: 1
    color: Theme.current.separator
}
