import QtQuick
import QtQuick.Controls.Basic
import Tovira

// The strip of the files attached to the message being written: a heading with their number and a
// horizontal list of cards, one per file in the order they were added.
Column {
    id: strip

    readonly property var files: EmailService.uploadedFiles

    objectName: "composeAttachments"

    Item {
        width: 1
        height: 10
    }

    Text {
        objectName: "attachmentsHeading"
        width: strip.width
        text: ComposeAttachmentPresenter.countText(strip.files.length)
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.current.secondaryText
        font.pixelSize: 14
        font.weight: Font.DemiBold
    }

    Item {
        width: 1
        height: 15
    }

    ListView {
        id: cards
        objectName: "attachmentCards"
        width: strip.width
        height: 85
        orientation: ListView.Horizontal
        spacing: 10
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: strip.files

        ScrollBar.horizontal: ScrollBar {
            policy: ScrollBar.AlwaysOn
        }

        delegate: ComposeAttachmentWidget {
            required property var modelData

            file: modelData
            height: 65
        }
    }

    Item {
        width: 1
        height: 10
    }
}
