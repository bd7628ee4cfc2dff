import QtQuick
import Tovira

// The preview text of a message row; an empty preview reads "No email body". Searched words are marked.
Text {
    id: line

    property string preview: ""
    // Searched words to mark (folded, see MailSearch).
    property var markWords: MailSearch.previewWords
    readonly property bool marking: markWords.length > 0 && preview.length > 0

    objectName: "bodyPreview"
    width: 250
    text: line.marking ? SearchMarkup.mark(preview, markWords, Theme.current.iconActive)
                       : preview.length > 0 ? preview : qsTr("No email body")
    textFormat: line.marking ? Text.StyledText : Text.PlainText
    elide: Text.ElideRight
    maximumLineCount: 2
    wrapMode: Text.Wrap
    font.pixelSize: 15
    font.weight: Font.Normal
    color: Theme.current.secondaryText
}
