import QtQuick
import Tovira

// One line of text from a message that the pointer can select and copy. At rest it is cut at the
// right with an ellipsis; pressed, it becomes selectable and shows its text from the start. (A text
// field alone cannot elide, and it scrolls to its end, cutting long texts on the left.)
Item {
    id: root

    property string text: ""
    property alias font: shown.font
    property color color: Theme.current.primaryText
    readonly property bool truncated: shown.truncated
    readonly property alias selectedText: field.selectedText
    readonly property bool selecting: field.activeFocus

    implicitWidth: shown.implicitWidth
    implicitHeight: shown.implicitHeight

    Accessible.role: Accessible.StaticText
    Accessible.name: root.text

    Text {
        id: shown
        objectName: "selectableShown"
        anchors.fill: parent
        visible: !root.selecting
        text: root.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        color: root.color
    }

    TextInput {
        id: field
        objectName: "selectableField"
        anchors.fill: parent
        // Drawn only while it is being used; at rest it still takes the press that starts a selection.
        opacity: root.selecting ? 1 : 0
        text: root.text
        font: shown.font
        color: root.color
        readOnly: true
        selectByMouse: true
        autoScroll: false
        clip: true
        selectionColor: Theme.current.iconActive
        selectedTextColor: Theme.current.buttonForeground
        onActiveFocusChanged: {
            if (!activeFocus)
                field.deselect();
        }
    }
}
