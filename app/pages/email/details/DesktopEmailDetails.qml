import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts as QL
import Tovira

// The open message in the right-hand panel of the desktop mailbox: sender, reply link, subject and
// body in one scrolling column, the attachments, and below them the places of the picked files, the
// quick reply and its action bar. "No email selected" while nothing is open.
Item {
    id: details

    readonly property var email: EmailService.selectedEmail
    readonly property bool isOpen: EmailService.selectedEmailId.length > 0
    readonly property var attachments: isOpen && email.attachments ? email.attachments : []

    Text {
        objectName: "noEmailSelected"
        anchors.centerIn: parent
        visible: !details.isOpen
        text: qsTr("No email selected")
        font.pixelSize: 16
        color: Theme.current.secondaryText
    }

    Rectangle {
        anchors.fill: parent
        visible: details.isOpen
        color: Theme.current.surface

        QL.ColumnLayout {
            anchors.fill: parent
            anchors.margins: 20
            spacing: 0

            DesktopEmailDetailsHeader {
                QL.Layout.fillWidth: true
                senderName: details.email.senderName || ""
                receivedFrom: details.email.receivedFrom || ""
            }

            Flickable {
                id: scroller
                objectName: "detailsScroller"
                QL.Layout.fillWidth: true
                QL.Layout.fillHeight: true
                QL.Layout.preferredHeight: 1
                contentHeight: content.implicitHeight
                contentWidth: width
                boundsBehavior: Flickable.StopAtBounds
                clip: true

                ScrollBar.vertical: ScrollBar {}

                Column {
                    id: content
                    width: scroller.width - 12

                    EmailReply {
                        width: parent.width
                    }

                    EmailSubject {
                        width: parent.width
                        subject: details.email.subject || ""
                        bottomPadding: 15
                    }

                    EmailBody {
                        width: parent.width
                        textData: details.email.textData || ""
                    }
                }
            }

            Loader {
                objectName: "attachmentsLoader"
                QL.Layout.fillWidth: true
                active: details.attachments.length > 0
                visible: active
                sourceComponent: DesktopEmailAttachments {
                    attachments: details.attachments
                    emailId: details.email.id || ""
                }
            }

            // The files picked for the reply, the quick-reply editor and its action bar take these
            // places when they are built.
            Item {
                objectName: "pickedFilesPlace"
                QL.Layout.fillWidth: true
                QL.Layout.preferredHeight: 0
            }

            Item {
                objectName: "quickReplyPlace"
                QL.Layout.fillWidth: true
                QL.Layout.fillHeight: true
                QL.Layout.preferredHeight: 1
            }

            Item {
                objectName: "actionBarPlace"
                QL.Layout.fillWidth: true
                QL.Layout.preferredHeight: 0
            }
        }
    }
}
