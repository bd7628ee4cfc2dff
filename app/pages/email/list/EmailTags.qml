pragma ComponentBehavior: Bound
import QtQuick
import Tovira

// The status labels of a message: only "UNREAD" and "REPLY" are shown, in the order of the tags given.
Flickable {
    id: strip

    property var tags: []
    readonly property var allowed: ["UNREAD", "REPLY"]
    readonly property var shown: (strip.tags || []).filter(tag => strip.allowed.indexOf(tag) >= 0)

    implicitHeight: 5 + labels.implicitHeight
    contentWidth: labels.implicitWidth
    contentHeight: height
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Row {
        id: labels
        y: 5
        spacing: 5

        Repeater {
            model: strip.shown

            delegate: Text {
                required property string modelData
                objectName: "tagLabel"
                text: modelData
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.DemiBold
                font.wordSpacing: 0.3
                color: Theme.current.tagText
            }
        }
    }
}
