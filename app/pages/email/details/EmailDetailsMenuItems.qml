import QtQuick
import QtQuick.Controls.Basic
import Tovira

// The actions on the open message: Reply, Forward, Trash (not for a message in the trash) and Move
// with its single "Inbox" entry (not for a message in the inbox). The row scrolls sideways when its
// place is narrower than the buttons.
Flickable {
    id: strip

    readonly property var tags: EmailService.selectedEmail.tags || []
    readonly property bool showsTrash: MessageActions.offersTrash(strip.tags)
    readonly property bool showsMove: MessageActions.offersMove(strip.tags)

    // Opens the Move pop-up (the keyboard way in, besides Tab and Space on the button).
    function openMoveMenu() {
        if (strip.showsMove)
            moveMenu.open();
    }

    objectName: "emailDetailsMenuItems"
    implicitWidth: actions.width
    implicitHeight: actions.height
    contentWidth: actions.width
    contentHeight: height
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    ScrollBar.horizontal: ScrollBar {
        objectName: "actionsScrollBar"
        policy: strip.contentWidth > strip.width + 0.5 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        height: 4
    }

    Row {
        id: actions
        anchors.verticalCenter: parent.verticalCenter
        spacing: 20

        ToviraIconButtonWidget {
            objectName: "replyAction"
            iconData: ToviraIcons.send
            label: qsTr("Reply")
            pointerCursor: Qt.PointingHandCursor
            tapAction: () => MessageActions.reply()
        }

        ToviraIconButtonWidget {
            objectName: "forwardAction"
            iconData: ToviraIcons.forward
            label: qsTr("Forward")
            pointerCursor: Qt.PointingHandCursor
            tapAction: () => MessageActions.forward()
        }

        ToviraIconButtonWidget {
            objectName: "trashAction"
            visible: strip.showsTrash
            iconData: ToviraIcons.trash
            label: qsTr("Trash")
            pointerCursor: Qt.PointingHandCursor
            tapAction: () => MessageActions.trash()
        }

        ToviraIconButtonWidget {
            id: moveFace
            objectName: "moveAction"
            visible: strip.showsMove
            iconData: ToviraIcons.move
            label: qsTr("Move")
            pointerCursor: Qt.PointingHandCursor
            tapAction: () => moveMenu.open()
            Accessible.role: Accessible.ButtonMenu

            MoveMenu {
                id: moveMenu
                x: 200
                y: 40
            }
        }
    }
}
