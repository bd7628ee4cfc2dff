pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Tovira

// The search field at the top of the message list and in the narrow top bar. Its label stays inside
// and never floats. It has no border line, focused or not: the caret shows where typing goes. Both
// fields edit the one search (MailSearch), which filters the message list once typing pauses.
// Escape empties the field and brings the whole list back; Escape in an empty field hands the
// keyboard back (`leaveRequested`).
Item {
    id: root

    readonly property alias text: field.text
    readonly property alias field: field

    // Escape in an empty field: the keyboard goes back to where the user was.
    signal leaveRequested()

    // Puts the caret in the field with what is typed selected, ready to be replaced.
    function focusField() {
        field.forceActiveFocus(Qt.ShortcutFocusReason);
        field.selectAll();
    }

    implicitWidth: 400 + 2 * 20
    implicitHeight: 48

    Rectangle {
        id: box
        objectName: "searchBox"
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        radius: 8
        color: Theme.current.searchBackground
        border.width: 0

        Text {
            id: glyph
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: ToviraIcons.search
            font.family: ToviraIcons.family
            font.pixelSize: 25
            color: Theme.current.icon
        }

        TextField {
            id: field
            objectName: "searchField"
            anchors.left: glyph.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            // Room for the hint below the typed text while it shows.
            anchors.verticalCenterOffset: hint.visible ? -7 : 0
            background: null
            color: Theme.current.primaryText
            selectionColor: Theme.current.iconActive
            selectedTextColor: Theme.current.buttonForeground
            font.pixelSize: 16
            placeholderText: qsTr("Search")
            placeholderTextColor: Theme.current.secondaryText
            cursorDelegate: Rectangle {
                width: 2
                color: Theme.current.iconActive
                visible: field.activeFocus && field.cursorVisible
            }

            text: MailSearch.text
            onTextEdited: MailSearch.text = field.text
            Keys.onEscapePressed: event => {
                if (field.text.length > 0)
                    MailSearch.clear();
                else
                    root.leaveRequested();
            }
            Keys.onReturnPressed: MailSearch.applyNow()
            Keys.onEnterPressed: MailSearch.applyNow()

            Accessible.name: qsTr("Search")
        }

        // While the full-text index is being built, a search reads the messages in memory; a small
        // line under the typed text says so, and goes when the index is ready.
        Text {
            id: hint
            objectName: "searchIndexHint"
            anchors.left: field.left
            anchors.leftMargin: field.leftPadding
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 3
            visible: field.text.trim().length > 0 && MailSearch.indexing
            text: qsTr("Searching loaded mail only while indexing")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 11
            color: Theme.current.secondaryText
        }
    }
}
