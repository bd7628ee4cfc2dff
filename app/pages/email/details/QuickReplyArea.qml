import QtQuick
import Tovira

// The quick reply at the foot of the open message: the files picked for it (when there are any), and
// the shared editor with the drop zone over it. The editor starts 200 high; a drag on its top strip
// makes it taller or shorter, between 100 and half the window's height. Ctrl+Return in the editor
// sends, as the Quick Reply button does.
Column {
    id: area

    readonly property bool hasFiles: EmailService.uploadedFiles.length > 0
    readonly property bool isSending: quickReply.isSending
    readonly property alias editor: editor

    function send() {
        quickReply.send();
    }

    objectName: "quickReplyArea"
    spacing: 0

    QuickReply {
        id: quickReply
    }

    Loader {
        objectName: "quickReplyFiles"
        width: area.width
        active: area.hasFiles
        visible: active
        height: active && item ? item.implicitHeight : 0
        sourceComponent: ComposeAttachments {
            width: area.width
        }
    }

    Item {
        objectName: "quickReplyEditorPlace"
        width: area.width
        height: editor.dragHeight

        TextEditor {
            id: editor
            anchors.fill: parent
        }

        DropZone {
            anchors.fill: parent
        }
    }

    Shortcut {
        objectName: "quickReplyKey"
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: editor.textArea.activeFocus
        onActivated: area.send()
    }
}
