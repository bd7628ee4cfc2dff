import QtQuick
import Tovira

// The wide mailbox: navigation rail, folder menu, message list, and the open message (or the compose
// form while it is chosen). Until the mailbox has mail only the import button is offered.
Item {
    id: desktop

    readonly property bool hasEmails: EmailService.emails.count > 0
    // The menu, list and message panel are made, hidden, while the stored mail is read as well: the
    // mail then only adds rows to a page that is already there.
    readonly property bool makesMailbox: hasEmails || EmailService.isLoading

    Rectangle {
        id: railColumn
        objectName: "railColumn"
        width: 90
        height: parent.height
        color: Theme.current.background

        LeftNavBar {
            anchors.fill: parent
        }
    }

    Rectangle {
        id: menuColumn
        objectName: "menuColumn"
        x: railColumn.width
        width: 220
        height: parent.height
        color: Theme.current.surface

        // Made in the frames after the mailbox first has mail, as the message panel is: the turn
        // in which mail first arrives builds the list alone.
        Loader {
            objectName: "mainMenuLoader"
            width: parent.width
            active: desktop.makesMailbox
            visible: desktop.hasEmails
            asynchronous: true
            sourceComponent: DesktopEmailMainMenu {}
        }

        // The account import button stands here while the mailbox is empty.
        Item {
            objectName: "importEmailPlace"
            x: 15
            y: 20
            width: parent.width - 30
            height: 48
            visible: !desktop.hasEmails

            ImportEmailButton {
                anchors.fill: parent
            }
        }
    }

    Loader {
        id: listColumn
        objectName: "listColumn"
        x: menuColumn.x + menuColumn.width
        width: desktop.hasEmails ? 380 : 0
        height: parent.height
        active: desktop.makesMailbox
        visible: desktop.hasEmails
        sourceComponent: EmailList {}
    }

    Loader {
        id: detailsColumn
        objectName: "detailsColumn"
        x: listColumn.x + listColumn.width
        width: parent.width - x
        height: parent.height
        active: desktop.makesMailbox
        visible: desktop.hasEmails
        // Made in the frames after the list while nothing asks for it; a message opened, or Compose
        // pressed, before it is done has it finished at once.
        asynchronous: EmailService.selectedEmailId.length === 0 && !EmailService.isComposeSelected
        sourceComponent: EmailService.isComposeSelected ? composePlace : detailsPanel
    }

    Component {
        id: detailsPanel
        DesktopEmailDetails {}
    }

    Component {
        id: composePlace
        Item {
            objectName: "composePlace"

            Compose {
                anchors.fill: parent
            }
        }
    }
}
