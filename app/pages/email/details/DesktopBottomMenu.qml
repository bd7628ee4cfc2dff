import QtQuick
import Tovira

// The row under the quick-reply editor, at its end: "Compose with AI" (not there yet: it says so) and
// "Quick Reply", which sends the editor's text as a reply to the open message. While a reply is on
// its way the button is disabled, so a second press cannot send it twice.
Item {
    id: bar

    property bool isLoading: false
    property bool isSending: false
    property var quickReplyAction: null

    objectName: "desktopBottomMenu"
    implicitHeight: 20 + row.implicitHeight

    Row {
        id: row
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        spacing: 15

        ToviraOutlinedButton {
            objectName: "composeWithAiButton"
            anchors.verticalCenter: parent.verticalCenter
            label: qsTr("Compose with AI")
            leadingIcon: ToviraIcons.composeWithAi
            isLoading: bar.isLoading
            pressAction: () => MessageActions.composeWithAi()
        }

        ToviraButton {
            objectName: "quickReplyButton"
            anchors.verticalCenter: parent.verticalCenter
            label: qsTr("Quick Reply")
            leadingIcon: ToviraIcons.send
            pressAction: !bar.isSending && typeof bar.quickReplyAction === "function" ? bar.quickReplyAction : null
        }
    }
}
