import QtQuick
import Tovira

// The subject of the open message in the desktop panel; it can be selected and copied.
TextEdit {
    property string subject: ""

    objectName: "emailSubject"
    text: subject
    textFormat: TextEdit.PlainText
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    font.pixelSize: 18
    font.weight: Font.DemiBold
    color: Theme.current.primaryText
    selectionColor: Theme.current.iconActive
    selectedTextColor: Theme.current.buttonForeground
    Accessible.name: qsTr("Subject")
}
