import QtQuick
import Tovira

// The quick reply at the foot of the open message: the files picked for it, and the editor (with the
// drop zone over it). The strip along the editor's top resizes it when dragged.
Column {
    id: area

    property real editorHeight: 200
    property bool isSending: false

    function send() {
    }

    objectName: "quickReplyArea"
    spacing: 0

    Item {
        objectName: "quickReplyEditorPlace"
        width: area.width
        height: area.editorHeight
    }
}
