import QtQuick
import Tovira

// One line of text from a message that the pointer can select and copy; cut with an ellipsis while
// it does not have the focus.
TextInput {
    id: field

    readOnly: true
    selectByMouse: true
    clip: true
    color: Theme.current.primaryText
    selectionColor: Theme.current.iconActive
    selectedTextColor: Theme.current.buttonForeground
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
