import QtQuick
import QtQuick.Controls.Basic
import Tovira

// One attachment card: file-type picture, name and size, and the download mark. A click saves it.
AbstractButton {
    id: card

    property string filename: ""
    property string mimeType: ""
    property string attachmentId: ""
    property real size: 0

    implicitWidth: 280
    implicitHeight: 65
    padding: 10
    focusPolicy: Qt.StrongFocus
    Accessible.name: qsTr("Download %1").arg(filename)
    Accessible.role: Accessible.Button
    Keys.onReturnPressed: card.clicked()
    Keys.onEnterPressed: card.clicked()

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    background: Rectangle {
        radius: 8
        color: Theme.current.attachmentBackground
    }

    contentItem: Item {
        Image {
            id: picture
            objectName: "fileTypePicture"
            anchors.verticalCenter: parent.verticalCenter
            width: 35
            height: 35
            sourceSize: Qt.size(70, 70)
            asynchronous: true
            source: AttachmentPresenter.iconSource(card.mimeType)
            visible: status === Image.Ready
            Accessible.role: Accessible.Graphic
            Accessible.name: AttachmentPresenter.iconLabel(card.mimeType)
        }

        ToviraSpinner {
            anchors.centerIn: picture
            width: 24
            height: 24
            visible: picture.status === Image.Loading
        }

        Column {
            x: 45
            width: parent.width - x - 35
            anchors.verticalCenter: parent.verticalCenter

            Text {
                objectName: "attachmentName"
                width: parent.width
                text: card.filename
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: Theme.current.primaryText
            }

            Text {
                objectName: "attachmentSize"
                width: parent.width
                text: AttachmentPresenter.sizeText(card.size)
                elide: Text.ElideRight
                font.pixelSize: 12
                font.weight: Font.Medium
                color: Theme.current.secondaryText
            }
        }

        Text {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: ToviraIcons.download
            font.family: ToviraIcons.family
            font.pixelSize: 25
            color: Theme.current.icon
        }
    }

    ToviraFocusRing {
        control: card
        shown: card.visualFocus
    }
}
