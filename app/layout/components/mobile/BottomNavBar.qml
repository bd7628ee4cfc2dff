pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Tovira

// The bottom navigation bar of narrow windows. Every section can be chosen; only Email leads
// somewhere ("/emails").
Rectangle {
    id: bar

    property int selectedIndex: 0
    property NavigationSections sections: NavigationSections {}

    implicitHeight: 84
    color: Theme.current.background

    function _onItemTapped(index) {
        bar.selectedIndex = index;
        // Already on the mailbox itself: nothing to navigate to, and no second copy on the stack.
        if (index === 0 && RouteService.currentRoute !== "/emails")
            RouteService.resetTo("/emails");
    }

    Row {
        id: items
        anchors.fill: parent

        Repeater {
            model: bar.sections.sections

            delegate: AbstractButton {
                id: item

                required property int index
                required property var modelData
                readonly property bool selected: bar.selectedIndex === index
                readonly property color foreground: selected ? Theme.current.bottomBarSelected : Theme.current.bottomBarLabel

                objectName: "bottomItem" + index
                width: items.width / 4
                height: items.height
                focusPolicy: Qt.StrongFocus

                Accessible.name: modelData.label
                Accessible.role: Accessible.PageTab
                Accessible.selected: selected

                onClicked: bar._onItemTapped(index)
                Keys.onReturnPressed: item.clicked()
                Keys.onEnterPressed: item.clicked()

                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }

                contentItem: Column {
                    Item {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 45
                        height: 10 + 45 + 5

                        Text {
                            objectName: "bottomIcon"
                            y: 10
                            width: 45
                            height: 45
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            text: item.modelData.icon
                            font.family: ToviraIcons.family
                            font.pixelSize: 30
                            color: item.foreground
                        }
                    }

                    Text {
                        objectName: "bottomLabel"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: item.modelData.label
                        font.pixelSize: 14
                        font.weight: Font.Medium
                        color: item.foreground
                    }
                }

                background: Item {
                    ToviraFocusRing {
                        shown: item.visualFocus
                        gap: -4
                        cornerRadius: 8
                    }
                }
            }
        }
    }
}
