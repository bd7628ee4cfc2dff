import QtQuick
import Tovira

// The preview text of a message row; an empty preview reads "No email body". Searched words are marked.
MarkedText {
    property string preview: ""

    objectName: "bodyPreview"
    width: 250
    source: preview
    emptyText: qsTr("No email body")
    isolate: false
    markWords: MailSearch.previewWords
    elide: Text.ElideRight
    maximumLineCount: 2
    wrapMode: Text.Wrap
    font.pixelSize: 15
    font.weight: Font.Normal
    color: Theme.current.secondaryText
}
