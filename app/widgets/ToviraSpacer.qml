import QtQuick

// Empty room of a fixed size; 0 takes no room in that direction.
Item {
    implicitWidth: 0
    implicitHeight: 0
}
