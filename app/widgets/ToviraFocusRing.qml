import QtQuick
import Tovira

// The keyboard focus mark of the application's controls: a ring just outside the control, drawn only
// while the focus came from the keyboard.
Rectangle {
    property Item control: parent
    property bool shown: false
    property real gap: 3
    property real cornerRadius: 6

    x: -gap
    y: -gap
    width: control ? control.width + 2 * gap : 0
    height: control ? control.height + 2 * gap : 0
    radius: cornerRadius + gap
    color: "transparent"
    border.width: 2
    border.color: Theme.current.primaryText
    visible: shown
}
