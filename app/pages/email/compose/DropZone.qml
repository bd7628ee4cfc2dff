import QtQuick
import Tovira

// Takes files dragged from the desktop onto the editing area and attaches them. While a drag of
// files is over the area it shows a dotted frame with "Drop file here"; otherwise nothing.
DropArea {
    id: zone

    property bool isDragging: false

    objectName: "dropZone"
    // Only drags that carry files; text dragged within the editor passes through to it.
    keys: ["text/uri-list"]

    onEntered: zone.isDragging = true
    onExited: zone.isDragging = false
    onDropped: drop => {
        zone.isDragging = false;
        if (ComposeAttachmentPresenter.dropUrls(drop.urls))
            drop.acceptProposedAction();
    }

    Item {
        id: frame
        objectName: "dropFrame"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 10
        width: content.width + 12
        height: content.height + 12
        visible: zone.isDragging

        Canvas {
            id: border
            anchors.fill: parent
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()
            onVisibleChanged: requestPaint()
            onPaint: {
                const context = getContext("2d");
                context.reset();
                context.strokeStyle = Theme.current.fieldLine;
                context.lineWidth = 1.5;
                context.setLineDash([4, 4]);
                context.beginPath();
                context.roundedRect(1, 1, width - 2, height - 2, 12, 12);
                context.stroke();
            }

            Connections {
                target: Theme
                function onCurrentChanged() {
                    border.requestPaint();
                }
            }
        }

        Column {
            id: content
            anchors.centerIn: parent

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: ToviraIcons.dropZone
                font.family: ToviraIcons.family
                font.pixelSize: 70
                color: Theme.current.icon
            }

            Item {
                width: 1
                height: 15
            }

            Text {
                objectName: "dropText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Drop file here")
                textFormat: Text.PlainText
                color: Theme.current.secondaryText
                font.pixelSize: 22
                font.weight: Font.DemiBold
            }
        }
    }
}
