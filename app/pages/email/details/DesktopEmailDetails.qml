import QtQuick
import QtQuick.Controls.Basic
import Tovira

// The right-hand panel of the desktop mailbox: the open message (DesktopOpenMessage), or "No email
// selected" while nothing is open.
Item {
    id: details

    readonly property var email: EmailService.selectedEmail
    readonly property bool isOpen: EmailService.selectedEmailId.length > 0
    readonly property var attachments: isOpen && email.attachments ? email.attachments : []
    readonly property string shownId: EmailService.selectedEmailId

    Text {
        objectName: "noEmailSelected"
        anchors.centerIn: parent
        visible: !details.isOpen
        text: qsTr("No email selected")
        font.pixelSize: 16
        color: Theme.current.secondaryText
    }

    MessageKeys {
        active: details.isOpen
        onClosed: MailActions.clearSelectedEmail()
    }

    // The message's view is made in the frames after the panel first shows, a slice at a time, while
    // nothing is open (the mailbox's first frame has no use for it); a message opened before it is
    // done has it finished at once. Once made, it is bound to the open message.
    Loader {
        objectName: "openMessagePlace"
        anchors.fill: parent
        visible: details.isOpen
        asynchronous: !details.isOpen
        sourceComponent: DesktopOpenMessage {}
        onLoaded: {
            const view = item as DesktopOpenMessage;
            view.email = Qt.binding(() => details.email);
            view.attachments = Qt.binding(() => details.attachments);
            view.shownId = Qt.binding(() => details.shownId);
        }
    }
}
