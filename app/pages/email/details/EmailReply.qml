import QtQuick
import QtQuick.Controls.Basic
import Tovira

// A link to the message the open one answers; hidden when it answers none.
AbstractButton {
    id: link

    // The answered message as the open message carries it (a map of its fields), read through the
    // open message's own property so the text follows every change of it.
    readonly property var replied: {
        const reply = EmailService.selectedEmail.reply;
        return reply !== null && reply !== undefined && typeof reply === "object" ? reply : null;
    }
    readonly property string repliedSubject: replied && replied.subject ? replied.subject : ""
    readonly property bool present: replied !== null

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
