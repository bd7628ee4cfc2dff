import QtQuick
import Tovira

// The subject line of a message row; an empty subject reads "No subject".
Text {
    property string subject: ""

    objectName: "subjectPreview"
    width: 250
    text: subject.length > 0 ? UntrustedText.isolate(subject) : qsTr("No subject")
    textFormat: Text.PlainText
    elide: Text.ElideRight
    maximumLineCount: 1
    font.pixelSize: 17
    font.weight: Font.DemiBold
    color: Theme.current.primaryText
}
