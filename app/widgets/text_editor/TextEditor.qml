import QtQuick
import QtQuick.Controls.Basic
import Tovira

// The rich-text editor: a top strip, the toolbar, and the editing area. The area edits the one
// document of TextEditorController: the view attaches to it when it is made and hands its content
// back when it goes. Ctrl+B, Ctrl+I and Ctrl+U toggle the attributes; undo and redo are the usual keys.
Item {
    id: editor

    // Whether the pointer is in the top strip (which only tracks it outside the compose panel).
    property bool isResizeHover: false
    // Dragging the strip outside the compose panel changes this value; nothing is sized by it yet.
    property real dragHeight: EmailService.isComposeSelected ? 245 : 200
    readonly property alias textArea: area

    objectName: "textEditor"

    function focusText() {
        area.forceActiveFocus();
    }

    function reportSelection() {
        if (area.activeFocus)
            TextEditorController.setSelection(area.cursorPosition, area.selectionStart, area.selectionEnd);
    }

    Component.onCompleted: TextEditorController.attach(area.textDocument)
    Component.onDestruction: TextEditorController.detach(area.textDocument)

    Item {
        id: strip
        objectName: "editorTopStrip"
        width: parent.width
        height: 15

        Rectangle {
            width: parent.width
            height: 0.5
            color: Theme.current.fieldLine
        }

        MouseArea {
            id: stripPointer
            objectName: "editorStripPointer"
            property real lastY: 0

            anchors.fill: parent
            enabled: !EmailService.isComposeSelected
            hoverEnabled: enabled
            cursorShape: editor.isResizeHover ? Qt.SizeVerCursor : Qt.ArrowCursor
            // Each step of a drag counts from the previous one, in window coordinates: the strip
            // itself moves while the height changes.
            onPositionChanged: mouse => {
                editor.isResizeHover = mouse.y >= 0 && mouse.y < 15;
                if (pressed) {
                    const y = stripPointer.mapToItem(null, mouse.x, mouse.y).y;
                    const step = y - lastY;
                    lastY = y;
                    const limit = Math.max(100, ScreenSize.screenHeight / 2);
                    editor.dragHeight = Math.min(limit, Math.max(100, editor.dragHeight - step));
                }
            }
            onEntered: editor.isResizeHover = mouseY >= 0 && mouseY < 15
            onPressed: mouse => lastY = stripPointer.mapToItem(null, mouse.x, mouse.y).y
            onExited: editor.isResizeHover = false
            onEnabledChanged: editor.isResizeHover = false
        }
    }

    TextEditorToolbar {
        id: toolbar
        anchors.top: strip.bottom
        width: parent.width
        onBackgroundColorRequested: colourPicker.open()
    }

    ScrollView {
        id: scroller
        objectName: "editorScroller"
        anchors.top: toolbar.bottom
        anchors.topMargin: 15
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true

        TextArea {
            id: area
            objectName: "editorArea"
            textFormat: TextEdit.RichText
            wrapMode: TextEdit.Wrap
            persistentSelection: true
            selectByMouse: true
            color: Theme.current.primaryText
            selectionColor: Theme.current.iconActive
            selectedTextColor: Theme.current.buttonForeground
            font.pixelSize: 15
            leftPadding: 0
            rightPadding: 8
            background: null
            Accessible.name: qsTr("Message")

            onCursorPositionChanged: editor.reportSelection()
            onSelectionStartChanged: editor.reportSelection()
            onSelectionEndChanged: editor.reportSelection()
            onActiveFocusChanged: editor.reportSelection()

            Keys.onPressed: event => {
                if (!(event.modifiers & Qt.ControlModifier) || (event.modifiers & (Qt.AltModifier | Qt.ShiftModifier)))
                    return;
                if (event.key === Qt.Key_B)
                    TextEditorController.toggleBold();
                else if (event.key === Qt.Key_I)
                    TextEditorController.toggleItalic();
                else if (event.key === Qt.Key_U)
                    TextEditorController.toggleUnderline();
                else
                    return;
                event.accepted = true;
            }
        }
    }

    ColorPickerDialog {
        id: colourPicker
        onPicked: colour => TextEditorController.setBackground(colour)
        onClosed: area.forceActiveFocus()
    }
}
