pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tovira

// The background colour picker: a grid of colours over the screen dimmed with black at 54 %.
// Choosing one hands it to `picked` and closes the picker; Escape or a click outside cancels.
Popup {
    id: picker

    signal picked(color colour)

    readonly property var colours: ["#FFF59D", "#FFCC80", "#FFAB91", "#F48FB1", "#CE93D8", "#B39DDB",
        "#90CAF9", "#81D4FA", "#80DEEA", "#80CBC4", "#A5D6A7", "#C5E1A5", "#E6EE9C", "#FFE082", "#BCAAA4",
        "#EEEEEE", "#B0BEC5", "#FFEB3B", "#FF9800", "#F44336", "#E91E63", "#9C27B0", "#2196F3", "#4CAF50"]

    objectName: "colorPicker"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    padding: 20
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    T.Overlay.modal: Rectangle {
        objectName: "colorPickerDim"
        color: Qt.rgba(0, 0, 0, 0.54)
    }

    background: Rectangle {
        radius: 10
        color: Theme.current.surface
    }

    contentItem: Column {
        spacing: 15

        Text {
            text: qsTr("Background Color")
            textFormat: Text.PlainText
            color: Theme.current.titleText
            font.pixelSize: 16
            font.weight: Font.DemiBold
        }

        Grid {
            columns: 6
            spacing: 10

            Repeater {
                model: picker.colours

                delegate: AbstractButton {
                    id: swatch

                    required property string modelData
                    required property int index

                    objectName: "colourSwatch" + index
                    width: 32
                    height: 32
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: modelData
                    onClicked: {
                        picker.picked(swatch.modelData);
                        picker.close();
                    }
                    Keys.onReturnPressed: swatch.clicked()
                    Keys.onEnterPressed: swatch.clicked()

                    HoverHandler {
                        cursorShape: Qt.PointingHandCursor
                    }

                    background: Rectangle {
                        radius: 16
                        color: swatch.modelData
                        border.width: swatch.hovered || swatch.visualFocus ? 2 : 1
                        border.color: swatch.hovered || swatch.visualFocus ? Theme.current.iconActive : Theme.current.fieldLine
                    }
                }
            }
        }
    }
}
