import QtQuick
import QtQuick.Controls.Basic
import Tovira

// A link to the message the open one answers; hidden when it answers none.
AbstractButton {
    id: link

    readonly property string repliedSubject: {
        EmailService.selectedEmailId; // re-read when the open message changes
        return MailActions.replySubject();
    }
    readonly property bool present: {
        const reply = EmailService.selectedEmail.reply;
        return reply !== null && reply !== undefined && typeof reply === "object";
    }

    function onEmailReplyClick() {
        MailActions.onEmailReplyClick(ScreenSize.screenWidth);
    }

    objectName: "emailReply"
    visible: present
    height: present ? implicitHeight : 0
    bottomPadding: present ? 15 : 0
    focusPolicy: Qt.StrongFocus
    Accessible.name: label.text
    Accessible.role: Accessible.Link
    onClicked: link.onEmailReplyClick()
    Keys.onReturnPressed: link.clicked()
    Keys.onEnterPressed: link.clicked()
    background: null

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    contentItem: Text {
        id: label
        text: qsTr("This email is a reply to") + " \"" + link.repliedSubject + "\""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 15
        color: "#2196F3"
    }

    ToviraFocusRing {
        control: link
        shown: link.visualFocus
    }
}
