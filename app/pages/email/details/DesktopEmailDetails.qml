import QtQuick
import QtQuick.Controls.Basic
import Tovira

// The open message in the right-hand panel of the desktop mailbox, as one scrolling column: sender
// and actions, reply link, subject, body, attachments, and at the foot the quick-reply area with its
// action bar. A short message leaves the quick reply at the bottom of the panel; a long one scrolls
// with a visible scroll bar, and nothing of it is cut off. A newly opened message starts at its top.
// "No email selected" while nothing is open.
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
    // done has it finished at once.
    Loader {
        objectName: "openMessagePlace"
        anchors.fill: parent
        asynchronous: !details.isOpen
        sourceComponent: openMessage
    }

    Component {
        id: openMessage

        Rectangle {
            visible: details.isOpen
            color: Theme.current.surface

            Connections {
                target: details
                function onShownIdChanged() {
                    scroller.contentY = 0;
                }
            }

            Flickable {
                id: scroller
                objectName: "detailsScroller"
                anchors.fill: parent
                anchors.topMargin: 20
                anchors.bottomMargin: 20
                anchors.leftMargin: 20
                anchors.rightMargin: 6
                contentWidth: width
                contentHeight: content.height
                boundsBehavior: Flickable.StopAtBounds
                clip: true

                ScrollBar.vertical: ScrollBar {
                    objectName: "detailsScrollBar"
                    policy: scroller.contentHeight > scroller.height + 0.5 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                }

                Column {
                    id: content

                    readonly property real natural: header.height + reply.height + subject.height + body.height
                                                    + attachmentsLoader.height + quickReply.height + bottomMenu.height

                    width: scroller.width - 14
                    height: Math.max(natural, scroller.height)

                    DesktopEmailDetailsHeader {
                        id: header
                        width: parent.width
                        senderName: details.email.senderName || ""
                        receivedFrom: details.email.receivedFrom || ""
                    }

                    EmailReply {
                        id: reply
                        width: parent.width
                    }

                    EmailSubject {
                        id: subject
                        width: parent.width
                        subject: details.email.subject || ""
                        bottomPadding: 15
                    }

                    EmailBody {
                        id: body
                        width: parent.width
                        textData: details.email.textData || ""
                    }

                    Loader {
                        id: attachmentsLoader
                        objectName: "attachmentsLoader"
                        width: parent.width
                        height: active && item ? item.implicitHeight + 20 : 0
                        active: details.attachments.length > 0
                        visible: active
                        sourceComponent: Item {
                            implicitHeight: attachmentList.implicitHeight
                            DesktopEmailAttachments {
                                id: attachmentList
                                y: 20
                                width: parent.width
                                attachments: details.attachments
                                emailId: details.email.id || ""
                            }
                        }
                    }

                    // Whatever room a short message leaves, so the quick reply sits at the panel's foot.
                    Item {
                        objectName: "quickReplyFiller"
                        width: 1
                        height: Math.max(0, scroller.height - content.natural)
                    }

                    QuickReplyArea {
                        id: quickReply
                        width: parent.width
                    }

                    DesktopBottomMenu {
                        id: bottomMenu
                        width: parent.width
                        height: implicitHeight
                        isLoading: false
                        isSending: quickReply.isSending
                        quickReplyAction: () => quickReply.send()
                    }
                }
            }
        }
    }
}
