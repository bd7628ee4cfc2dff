import QtQuick
import QtQuick.Controls.Basic
import Tovira

// A glyph of the icon font, optionally followed by a label, that turns to the active colour while the
// pointer is over it. A tap, Space or Enter runs the tap action.
AbstractButton {
    id: control

    property string iconData: ""
    property string label: ""
    property var tapAction: null
    property real iconSize: 25
    // What the glyph means, for assistive technology, when there is no label.
    property string accessibleName: label
    // Turns and shifts the glyph without changing the control's size (the title bar's restore look).
    property real iconRotation: 0
    property real iconShiftY: 0
    property bool isHovered: false
    property int pointerCursor: Qt.OpenHandCursor

    readonly property color foreground: isHovered ? Theme.current.iconActive : Theme.current.icon

    focusPolicy: Qt.StrongFocus
    padding: 2
    hoverEnabled: false

    Accessible.name: accessibleName
    Accessible.role: Accessible.Button

    onClicked: {
        if (typeof tapAction === "function")
            tapAction.call(null);
    }
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    HoverHandler {
        cursorShape: control.pointerCursor
        // Entry and exit each flip the state.
        onHoveredChanged: control.isHovered = !control.isHovered
    }

    contentItem: Row {
        spacing: 0

        Text {
            objectName: "iconGlyph"
            anchors.verticalCenter: parent.verticalCenter
            text: control.iconData
            font.family: ToviraIcons.family
            font.pixelSize: control.iconSize
            color: control.foreground
            rotation: control.iconRotation
            transform: Translate {
                y: control.iconShiftY
            }
        }

        Item {
            objectName: "iconLabelGap"
            width: 5
            height: 1
            visible: control.label.length > 0
        }

        Text {
            objectName: "iconLabel"
            anchors.verticalCenter: parent.verticalCenter
            visible: control.label.length > 0
            text: control.label
            textFormat: Text.PlainText
            font.pixelSize: 16
            font.weight: Font.Medium
            color: control.foreground
        }
    }

    background: Item {
        ToviraFocusRing {
            shown: control.visualFocus
            gap: 1
            cornerRadius: 4
        }
    }
}
