import QtQuick
import QtQuick.Controls.Basic
import Tovira

// One command of the editor's toolbar: a glyph with a tooltip, pink while its attribute is on at the
// cursor, no fill. It never takes the keyboard focus, so the editor keeps its selection.
AbstractButton {
    id: control

    property string glyph: ""
    property string tip: ""
    property bool isOn: false
    property var command: null

    objectName: "formatButton"
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    padding: 4
    Accessible.name: tip
    Accessible.role: Accessible.Button
    Accessible.checkable: false

    ToolTip.visible: hovered
    ToolTip.delay: 500
    ToolTip.text: tip

    onClicked: {
        if (typeof command === "function")
            command.call(null);
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    contentItem: Text {
        objectName: "formatGlyph"
        text: control.glyph
        font.family: ToviraIcons.family
        font.pixelSize: 23
        color: control.isOn ? "#E91E63" : Theme.current.icon
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: null
}
