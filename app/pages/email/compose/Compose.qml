import QtQuick
import QtQuick.Layouts as QL
import Tovira

// The form for a new message, a reply or a forward: sender, recipients, subject, attached files and
// the rich-text body over the drop zone. Its rules live in ComposeController; this view lays it out
// and forwards events. Ctrl+Return sends (or replies), Escape closes the form; a form that goes away
// unsent is saved as a draft by the controller's rules.
FocusScope {
    id: form

    // In the narrow layout's sheet: "Cancel" above the title and the compact Send button.
    property bool inSheet: false
    readonly property alias compose: formState

    signal closeRequested()

    function close() {
        if (form.inSheet)
            form.closeRequested();
        else
            EmailService.setIsComposeSelected(false);
    }

    objectName: "composeForm"

    Component.onCompleted: {
        if (formState.isReplying)
            editor.focusText();
        else
            toInput.field.forceActiveFocus();
    }
    Component.onDestruction: formState.formClosing()

    ComposeController {
        id: formState
        bccController: bccText
        onSent: {
            if (form.inSheet)
                form.closeRequested();
        }
    }

    TextController {
        id: bccText
        text: formState.initialBcc
    }

    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: form.visible
        onActivated: formState.send()
    }

    // Escape from any field of the form (the menus and the colour picker close themselves first).
    Keys.onEscapePressed: form.close()

    Rectangle {
        objectName: "composeBackground"
        anchors.fill: parent
        // The sheet rounds its top corners at 20; its lower corners hang below the sheet's edge.
        radius: form.inSheet ? 20 : 0
        color: Theme.current.background
    }

    QL.ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: form.inSheet ? 20 : 0
        spacing: 0

        Text {
            objectName: "composeCancel"
            visible: form.inSheet
            QL.Layout.bottomMargin: 10
            text: qsTr("Cancel")
            textFormat: Text.PlainText
            color: "#2196F3"
            font.pixelSize: 16

            TapHandler {
                onTapped: form.closeRequested()
            }
            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }
        }

        ComposeTitleRow {
            QL.Layout.fillWidth: true
            QL.Layout.topMargin: form.inSheet ? 0 : 20
            compact: form.inSheet
            busy: formState.isBusy
            sendAction: () => formState.send()
        }

        ComposeFromRow {
            id: fromRow
            QL.Layout.topMargin: 25
            compose: formState
        }

        ToviraInput {
            id: toInput
            objectName: "toInput"
            QL.Layout.fillWidth: true
            QL.Layout.topMargin: 15
            label: qsTr("To:")
            outlined: false
            enabled: !formState.isReplying
            initialValue: formState.initialTo
            errorText: formState.toError
            changedAction: text => formState.handleInputChange("to", text)
        }

        ToviraInput {
            id: ccInput
            objectName: "ccInput"
            QL.Layout.fillWidth: true
            QL.Layout.topMargin: 15
            label: qsTr("Cc:")
            outlined: false
            initialValue: formState.initialCc
            changedAction: text => formState.handleInputChange("cc", text)
        }

        ToviraInput {
            id: bccInput
            objectName: "bccInput"
            QL.Layout.fillWidth: true
            QL.Layout.topMargin: 15
            label: qsTr("Bcc:")
            outlined: false
            controller: bccText
            errorText: formState.bccError
            changedAction: text => formState.handleInputChange("bcc", text)
        }

        ToviraInput {
            id: subjectInput
            objectName: "subjectInput"
            QL.Layout.fillWidth: true
            QL.Layout.topMargin: 15
            label: qsTr("Subject:")
            outlined: false
            initialValue: formState.initialSubject
            changedAction: text => formState.handleInputChange("subject", text)
        }

        Loader {
            objectName: "composeAttachmentsPlace"
            QL.Layout.fillWidth: true
            QL.Layout.topMargin: 15
            active: EmailService.uploadedFiles.length > 0
            visible: active
            sourceComponent: ComposeAttachments {}
        }

        Item {
            objectName: "composeEditorPlace"
            QL.Layout.fillWidth: true
            QL.Layout.fillHeight: true
            QL.Layout.minimumHeight: 160
            QL.Layout.topMargin: 15

            TextEditor {
                id: editor
                anchors.fill: parent
                enabled: !formState.isBusy
            }

            // Over the editor, so that files dropped on the text reach it; other drags pass through.
            DropZone {
                anchors.fill: parent
            }
        }
    }
}
