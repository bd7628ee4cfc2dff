import QtQuick
import QtQuick.Controls.Basic
import Tovira

// The modal sheet the narrow frame's Compose button raises from the bottom edge: 90 % of the
// window's height, over the bottom bar, top corners rounded at 20, the form inside clipped to it.
// Dismissing the sheet closes the form.
Popup {
    id: sheet

    property Component form: null

    // The item the sheet belongs to; the sheet itself is measured on that item's whole window, not
    // on the page between the bars: a sheet measured on the page ended at the bottom bar while the
    // form inside ran on under it.
    property Item owner: null

    parent: owner && owner.Window.window ? owner.Window.window.contentItem : owner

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
