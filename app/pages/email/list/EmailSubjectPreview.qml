import QtQuick
import Tovira

// The subject line of a message row; an empty subject reads "No subject". Searched words are marked.
Text {
    id: line

    property string subject: ""
    // Searched words to mark (folded, see MailSearch).
    property var markWords: MailSearch.subjectWords
    readonly property bool marking: markWords.length > 0 && subject.length > 0

    objectName: "subjectPreview"
    width: 250
    text: line.marking ? SearchMarkup.mark(UntrustedText.isolate(subject), markWords, Theme.current.iconActive)
                       : subject.length > 0 ? UntrustedText.isolate(subject) : qsTr("No subject")
    textFormat: line.marking ? Text.StyledText : Text.PlainText
    elide: Text.ElideRight
    maximumLineCount: 1
    font.pixelSize: 17
    font.weight: Font.DemiBold
    color: Theme.current.primaryText
}
