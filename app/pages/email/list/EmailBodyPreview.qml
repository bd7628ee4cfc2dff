import QtQuick
import Tovira

// The preview text of a message row; an empty preview reads "No email body".
Text {
    property string preview: ""

    objectName: "bodyPreview"
    width: 250
    text: preview.length > 0 ? preview : qsTr("No email body")
    textFormat: Text.PlainText
    elide: Text.ElideRight
    maximumLineCount: 2
    wrapMode: Text.Wrap
    font.pixelSize: 15
    font.weight: Font.Normal
    color: Theme.current.secondaryText
}
