import QtQuick
import QtQuick.Controls.Basic
import Tovira

// The body of an open message: its plain text without markup-like tags, blank lines collapsed, web
// addresses as links that open in the browser. The text arrives escaped; only our own links are
// markup. A long body is laid out in blocks, a few per frame, so that the window stays responsive
// while it fills in; the first blocks show at once.
Column {
    id: body

    property string textData: ""
    readonly property color linkColor: "#2196F3"
    readonly property var chunks: EmailBodyFormatter.richBodyChunks(body.textData, body.linkColor)
    // The whole body as rich text.
    readonly property string text: body.chunks.join("")
    readonly property bool complete: blocks.count === body.chunks.length
    // Time a frame may spend laying out blocks; at 0 each frame lays out exactly one block.
    property int frameBudgetMs: 8

    function fill() {
        const started = Date.now();
        do {
            if (blocks.count >= body.chunks.length) {
                grow.stop();
                return;
            }
            blocks.append({ "html": body.chunks[blocks.count] });
        } while (Date.now() - started < body.frameBudgetMs);
        grow.start();
    }

    objectName: "emailBody"
    onChunksChanged: {
        grow.stop();
        blocks.clear();
        body.fill();
    }
    Component.onCompleted: body.fill()

    ListModel {
        id: blocks
    }

    Timer {
        id: grow
        interval: 1
        repeat: true
        onTriggered: body.fill()
    }

    Repeater {
        model: blocks

        delegate: Text {
            required property string html
            objectName: "emailBodyBlock"
            width: body.width
            text: html
            textFormat: Text.RichText
            wrapMode: Text.Wrap
            font.pixelSize: 15
            // Dark text on the light theme's white panel, light text on the dark one.
            color: Theme.current.primaryText
            onLinkActivated: link => EmailBodyFormatter.openLink(body.textData, link)

            HoverHandler {
                cursorShape: parent.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
            }
        }
    }
}
