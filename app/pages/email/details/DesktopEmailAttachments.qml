pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tovira

// The attachments of the open message: their number, "Download All", and a strip of cards. A spinner
// stands beside the count while a download runs.
Column {
    id: section

    property var attachments: []
    property string emailId: ""

    spacing: 0

    AttachmentDownloader {
        id: downloader
    }

    ToviraSeparationLine { width: section.width }
    Item { width: 1; height: 10 }

    Item {
        width: section.width
        height: 24

        Row {
            spacing: 8
            anchors.verticalCenter: parent.verticalCenter

            Text {
                objectName: "attachmentCount"
                text: AttachmentPresenter.countText(section.attachments.length)
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: Theme.current.secondaryText
            }

            ToviraSpinner {
                objectName: "downloadProgress"
                width: 16
                height: 16
                visible: downloader.running > 0
                Accessible.name: qsTr("Downloading")
            }
        }

        DownloadAllText {
            objectName: "downloadAll"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            onClicked: downloader.downloadAll(section.emailId, section.attachments.map(a => a.filename))
        }
    }

    Item { width: 1; height: 15 }

    ListView {
        objectName: "attachmentStrip"
        width: section.width
        height: 85
        orientation: ListView.Horizontal
        spacing: 10
        clip: true
        model: section.attachments
        ScrollBar.horizontal: ScrollBar {}

        delegate: AttachmentWidget {
            required property var modelData
            filename: modelData.filename
            mimeType: modelData.mimeType
            attachmentId: modelData.attachmentId
            size: modelData.size
            onClicked: downloader.download(section.emailId, attachmentId, filename)
        }
    }

    Item { width: 1; height: 10 }
}
