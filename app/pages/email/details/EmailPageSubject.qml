import QtQuick
import Tovira

// The subject on a message's own page, as it is (an empty subject stays empty), then a gap of 30.
Text {
    property string subject: ""

    objectName: "pageSubject"
    text: subject
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    bottomPadding: 30
    font.pixelSize: 18
    font.weight: Font.Bold
    color: Theme.current.primaryText
}
