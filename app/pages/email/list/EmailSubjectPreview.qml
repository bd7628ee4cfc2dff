import QtQuick
import Tovira

// The subject line of a message row; an empty subject reads "No subject". Searched words are marked.
MarkedText {
    property string subject: ""

    objectName: "subjectPreview"
    width: 250
    source: subject
    emptyText: qsTr("No subject")
    markWords: MailSearch.subjectWords
    elide: Text.ElideRight
    maximumLineCount: 1
    font.pixelSize: 17
    font.weight: Font.DemiBold
    color: Theme.current.primaryText
}
