import QtQuick
import QtQuick.Controls.Basic
import Tovira

// The modal sheet the narrow frame's Compose button raises from the bottom edge: 90 % of the height,
// top corners rounded at 20, the form inside clipped to it. Dismissing the sheet closes the form.
Popup {
    id: sheet

    property Component form: null

    x: 0
    width: parent ? parent.width : 0
    height: parent ? Math.round(parent.height * 0.9) : 0
    y: parent ? parent.height - height : 0
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    enter: Transition {
        NumberAnimation {
            property: "y"
            from: sheet.parent ? sheet.parent.height : 0
            duration: 250
            easing.type: Easing.OutCubic
        }
    }

    background: Item {}

    contentItem: Item {
        clip: true

        // Rounded at the top only: a rounded box whose lower corners hang below the clip.
        Item {
            anchors.fill: parent
            clip: true

            Loader {
                id: formPlace
                objectName: "composeSheetForm"
                y: 0
                width: parent.width
                height: parent.height + 20
                active: sheet.opened || sheet.visible
                sourceComponent: sheet.form
            }

            // The form's "Cancel", Escape and a sent message close the sheet.
            Connections {
                target: formPlace.item
                ignoreUnknownSignals: true
                function onCloseRequested() {
                    sheet.close();
                }
            }
        }
    }
}
