import QtQuick
import QtQuick.Controls.Basic
import Tovira

// The "Download All" link of the attachment list.
AbstractButton {
    id: link

    property bool isHovered: false

    focusPolicy: Qt.StrongFocus
    Accessible.name: qsTr("Download All")
    Accessible.role: Accessible.Link
    Keys.onReturnPressed: link.clicked()
    Keys.onEnterPressed: link.clicked()
    background: null

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
        onHoveredChanged: link.isHovered = hovered
    }

    contentItem: Text {
        objectName: "downloadAllText"
        text: qsTr("Download All")
        elide: Text.ElideRight
        font.pixelSize: 14
        font.weight: Font.Medium
        color: link.isHovered ? Theme.current.iconActive : "#2196F3"
    }

    ToviraFocusRing {
        control: link
        shown: link.visualFocus
    }
}
