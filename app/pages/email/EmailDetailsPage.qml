import QtQuick
import QtQuick.Controls.Basic
import Tovira

// One message on its own page ("/emails/:id", narrow windows): it opens the message named by the
// route once, then follows whatever message is open. The header, the actions and the subject stay
// while the body scrolls.
Rectangle {
    id: page

    readonly property var email: EmailService.selectedEmail
    readonly property bool isOpen: EmailService.selectedEmailId.length > 0

    function fetchEmail() {
        const id = RouteService.routeParameter("id");
        if (id.length > 0)
            EmailService.openEmail(id);
    }

    color: Theme.current.background
    Component.onCompleted: page.fetchEmail()

    MessageKeys {
        active: page.isOpen
        onClosed: RouteService.pop()
    }

    Text {
        objectName: "noEmailSelected"
        anchors.centerIn: parent
        visible: !page.isOpen
        text: qsTr("No email selected")
        font.pixelSize: 16
        color: Theme.current.secondaryText
    }

    Item {
        anchors.fill: parent
        anchors.margins: 20
        visible: page.isOpen

        EmailHeader {
            id: header
            width: parent.width
            senderName: page.email.senderName || ""
            receivedFrom: page.email.receivedFrom || ""
        }

        EmailDetailsMenuItems {
            id: actions
            objectName: "pageActions"
            anchors.top: header.bottom
            anchors.topMargin: -15
            width: Math.min(implicitWidth, parent.width)
            height: 40
        }

        EmailPageSubject {
            id: subject
            anchors.top: actions.bottom
            anchors.topMargin: 15
            width: parent.width
            subject: page.email.subject || ""
        }

        Flickable {
            objectName: "bodyScroller"
            anchors.top: subject.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            contentHeight: body.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            ScrollBar.vertical: ScrollBar {}

            EmailBody {
                id: body
                width: parent.width - 12
                textData: page.email.textData || ""
            }
        }
    }
}
