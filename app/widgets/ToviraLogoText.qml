import QtQuick
import Tovira

// The Tovira word-mark, fitted into its box, centred and drawn entirely in the theme's logo colour.
Item {
    id: root

    implicitWidth: 50
    implicitHeight: 30

    Accessible.role: Accessible.Graphic
    Accessible.name: "Tovira Logo"

    TintedSvg {
        objectName: "logoTextImage"
        anchors.fill: parent
        source: ":/assets/images/tovira_text_bold.svg"
        tint: Theme.current.logoText
    }
}
