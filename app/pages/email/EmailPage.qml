import QtQuick
import Tovira

// The mailbox. The folder menu, the message list and the details panel are built on this page.
Rectangle {
    color: Theme.current.background

    Text {
        anchors.centerIn: parent
        text: "Inbox"
        color: Theme.current.primaryText
        font.pixelSize: 20
    }
}
