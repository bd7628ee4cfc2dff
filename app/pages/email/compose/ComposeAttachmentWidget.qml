import QtQuick
import QtQuick.Controls.Basic
import Tovira

// The card of one attached file: its type icon, name and size in megabytes. A click (or Space or
// Enter) removes the file.
AbstractButton {
    id: card

    // {name, path, mimeType, size} as EmailService.uploadedFiles gives it.
    required property var file

    objectName: "composeAttachmentCard"
    width: 280
    padding: 10
    focusPolicy: Qt.StrongFocus
    Accessible.name: qsTr("Remove %1").arg(card.file.name)
    Accessible.role: Accessible.Button

    onClicked: EmailService.removeFileNamed(card.file.name)
    Keys.onReturnPressed: card.clicked()
    Keys.onEnterPressed: card.clicked()

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    background: Rectangle {
        color: Theme.current.attachmentBackground
        radius: 6

        ToviraFocusRing {
            shown: card.visualFocus
            cornerRadius: 6
        }
    }

    contentItem: Item {
        implicitHeight: 45

        Image {
            id: icon
            objectName: "attachmentTypeIcon"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: 35
            height: 35
            sourceSize.width: 70
            sourceSize.height: 70
            fillMode: Image.PreserveAspectFit
            source: ComposeAttachmentPresenter.iconSource(card.file.mimeType)
            Accessible.name: ComposeAttachmentPresenter.iconLabel(card.file.mimeType)
            Accessible.role: Accessible.Graphic
        }

        Column {
            anchors.left: icon.right
            anchors.leftMargin: 10
            anchors.right: removeGlyph.left
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter

            Text {
                objectName: "attachmentName"
                width: parent.width
                text: card.file.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.current.primaryText
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }

            Text {
                objectName: "attachmentSize"
                width: parent.width
                text: ComposeAttachmentPresenter.sizeText(card.file.size)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.current.secondaryText
                font.pixelSize: 12
                font.weight: Font.Medium
            }
        }

        Text {
            id: removeGlyph
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: ToviraIcons.trash
            font.family: ToviraIcons.family
            font.pixelSize: 25
            color: Theme.current.icon
        }
    }
}
