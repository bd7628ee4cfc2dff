import QtQuick
import Tovira

// The mailbox. On wide windows the navigation rail stands in the left column; the folder menu, the
// message list and the details panel are built into the columns beside it.
Rectangle {
    id: page

    readonly property bool wide: !Breakpoints.isLaptopDown(ScreenSize.screenWidth)

    color: Theme.current.background

    Loader {
        id: railColumn
        objectName: "leftNavBarPlace"
        active: page.wide
        width: active ? 90 : 0
        height: parent.height
        sourceComponent: LeftNavBar {}
    }

    Rectangle {
        id: menuColumn
        x: railColumn.width
        width: page.wide ? 220 : 0
        height: parent.height
        visible: page.wide
        color: Theme.current.surface
    }

    Column {
        x: menuColumn.x + menuColumn.width
        width: parent.width - x
        topPadding: 15
        spacing: 15

        Search {
            width: Math.min(implicitWidth, parent.width)
            visible: page.wide
        }

        Text {
            x: 20
            text: qsTr("Inbox")
            color: Theme.current.primaryText
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
    }
}
