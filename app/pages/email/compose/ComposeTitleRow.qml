import QtQuick
import QtQuick.Controls.Basic
import Tovira

// "New Message", the file picker and the Send button (a compact icon in the narrow layout). The
// buttons are left out of the Tab walk: Ctrl+Return sends from anywhere in the form.
Item {
    id: row

    property bool compact: false
    property bool busy: false
    property var sendAction: null

    objectName: "composeTitleRow"
    implicitHeight: Math.max(title.implicitHeight, buttons.implicitHeight)

    Text {
        id: title
        objectName: "composeTitle"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        text: qsTr("New Message")
        textFormat: Text.PlainText
        color: Theme.current.titleText
        font.pixelSize: 18
        font.weight: Font.Bold
    }

    Row {
        id: buttons
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        ToviraIconButtonWidget {
            objectName: "attachFilesButton"
            anchors.verticalCenter: parent.verticalCenter
            iconData: ToviraIcons.attachment
            iconSize: 23
            accessibleName: qsTr("Attach files")
            pointerCursor: Qt.PointingHandCursor
            focusPolicy: Qt.ClickFocus
            tapAction: () => ComposeAttachmentPresenter.pickFiles()
            ToolTip.visible: isHovered
            ToolTip.delay: 500
            ToolTip.text: qsTr("Attach files")
        }

        ToviraSpinner {
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            height: 18
            visible: row.busy
            color: Theme.current.highlight
        }

        ToviraButton {
            objectName: "sendButton"
            visible: !row.compact
            label: qsTr("Send")
            leadingIcon: ToviraIcons.send
            focusPolicy: Qt.ClickFocus
            pressAction: row.busy ? null : row.sendAction
        }

        ToviraIconButtonWidget {
            objectName: "sendIconButton"
            anchors.verticalCenter: parent.verticalCenter
            visible: row.compact
            iconData: ToviraIcons.sendNarrow
            accessibleName: qsTr("Send")
            pointerCursor: Qt.PointingHandCursor
            focusPolicy: Qt.ClickFocus
            tapAction: row.busy ? null : row.sendAction
        }
    }
}
