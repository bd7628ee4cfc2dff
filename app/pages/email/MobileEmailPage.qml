import QtQuick
import Tovira

// The narrow mailbox: the message list on the first folder tab, the tab's title on the others.
Item {
    id: mobile

    readonly property var titles: [qsTr("Inbox"), qsTr("Pinned Emails"), qsTr("Sent"), qsTr("Draft"), qsTr("Deleted")]

    EmailList {
        objectName: "mobileEmailList"
        anchors.fill: parent
        visible: MailActions.mobileTab === 0
    }

    Rectangle {
        anchors.fill: parent
        visible: MailActions.mobileTab !== 0
        color: Theme.current.background

        Text {
            objectName: "tabPageTitle"
            anchors.centerIn: parent
            text: mobile.titles[MailActions.mobileTab] || ""
            font.pixelSize: 20
            color: Theme.current.primaryText
        }
    }
}
