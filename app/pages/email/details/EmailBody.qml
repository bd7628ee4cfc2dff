import QtQuick
import QtQuick.Controls.Basic
import Tovira

// The body of an open message: its plain text without markup-like tags, blank lines collapsed, web
// addresses as links that open in the browser. The text arrives escaped; only our own links are
// markup.
Text {
    id: body

    property string textData: ""
    readonly property color linkColor: "#2196F3"

    objectName: "emailBody"
    text: EmailBodyFormatter.richBody(body.textData, body.linkColor)
    textFormat: Text.RichText
    wrapMode: Text.Wrap
    font.pixelSize: 15
    // Dark text on the light theme's white panel, light text on the dark one.
    color: Theme.current.primaryText
    onLinkActivated: link => EmailBodyFormatter.openLink(body.textData, link)

    HoverHandler {
        cursorShape: body.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
