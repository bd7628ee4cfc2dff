import QtQuick
import QtQuick.Controls.Basic
import Tovira

// The open message in the desktop panel, as one scrolling column: sender and actions, reply link,
// subject, body, attachments, and at the foot the quick-reply area with its action bar. A short
// message leaves the quick reply at the bottom of the panel; a long one scrolls with a visible scroll
// bar, and nothing of it is cut off. A new shown id starts the column at its top.
Rectangle {
    id: view

    // The message shown, its attachments and its id; the panel that makes the view binds them.
    property var email: ({})
    property var attachments: []
    property string shownId: ""

    color: Theme.current.surface

    onShownIdChanged: scroller.contentY = 0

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
                senderName: view.email.senderName || ""
                receivedFrom: view.email.receivedFrom || ""
            }

            EmailReply {
                id: reply
                width: parent.width
            }

            EmailSubject {
                id: subject
                width: parent.width
                subject: view.email.subject || ""
                bottomPadding: 15
            }

            EmailBody {
                id: body
                width: parent.width
                textData: view.email.textData || ""
            }

            // The list is 20 above its first line, inside its own top padding; it is handed the
            // message's attachments once made.
            Loader {
                id: attachmentsLoader
                objectName: "attachmentsLoader"
                width: parent.width
                height: active && item ? (item as Item).implicitHeight : 0
                active: view.attachments.length > 0
                visible: active
                sourceComponent: DesktopEmailAttachments {
                    topPadding: 20
                }
                onLoaded: {
                    const list = item as DesktopEmailAttachments;
                    list.attachments = Qt.binding(() => view.attachments);
                    list.emailId = Qt.binding(() => view.email.id || "");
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
