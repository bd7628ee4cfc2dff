import QtQuick
import Tovira

// The editor's five commands: bold, italic, underline, background colour and clear formatting.
Row {
    id: toolbar

    signal backgroundColorRequested()

    objectName: "textEditorToolbar"
    spacing: 4

    TextFormatButton {
        objectName: "boldButton"
        glyph: ToviraIcons.bold
        tip: qsTr("Bold")
        isOn: TextEditorController.bold
        command: () => TextEditorController.toggleBold()
    }

    TextFormatButton {
        objectName: "italicButton"
        glyph: ToviraIcons.italic
        tip: qsTr("Italic")
        isOn: TextEditorController.italic
        command: () => TextEditorController.toggleItalic()
    }

    TextFormatButton {
        objectName: "underlineButton"
        glyph: ToviraIcons.underline
        tip: qsTr("Underline")
        isOn: TextEditorController.underline
        command: () => TextEditorController.toggleUnderline()
    }

    TextFormatButton {
        objectName: "backgroundButton"
        glyph: ToviraIcons.textBackground
        tip: qsTr("Background Color")
        command: () => toolbar.backgroundColorRequested()
    }

    TextFormatButton {
        objectName: "clearFormattingButton"
        glyph: ToviraIcons.clearFormatting
        tip: qsTr("Clear formatting")
        command: () => TextEditorController.clearFormatting()
    }
}
