import QtQuick
import Tovira

// Sender and time of day of a message row: three shares of the width for the sender, one for the time.
Item {
    id: title

    property string receivedFrom: ""
    property string timeText: ""

    implicitHeight: Math.max(senderText.implicitHeight, 22)

    Text {
        id: mark
        anchors.verticalCenter: parent.verticalCenter
        text: ToviraIcons.senderMark
        font.family: ToviraIcons.family
        font.pixelSize: 20
        color: Theme.current.icon
    }

    MarkedText {
        id: senderText
        objectName: "senderText"
        anchors.left: mark.right
        anchors.leftMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        width: title.width * 3 / 4 - mark.width - 4
        source: title.receivedFrom
        markWords: MailSearch.senderWords
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: 15
        font.weight: Font.Normal
        color: Theme.current.titleText
    }

    Text {
        objectName: "timeText"
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: title.width / 4 - 10
        horizontalAlignment: Text.AlignRight
        text: title.timeText
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 12
        font.weight: Font.Medium
        color: Theme.current.secondaryText
    }
}
