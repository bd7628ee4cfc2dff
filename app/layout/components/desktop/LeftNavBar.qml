pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Tovira

// The navigation rail of wide windows: the logo, the four sections with their labels, and at the
// bottom the log-out button and the two theme toggles. Choosing a section only highlights it.
Rectangle {
    id: rail

    property int selectedIndex: 0
    property NavigationSections sections: NavigationSections {}

    implicitWidth: 90
    color: Theme.current.background

    function changeDestination(index) {
        rail.selectedIndex = index;
    }

    function logUserOut() {
        ShellActions.logUserOut();
    }

    function toggleTheme() {
        AppState.changeTheme();
    }

    ToviraLogo {
        id: logo
        objectName: "railLogo"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 10
        width: 45
        height: 45
    }

    Column {
        id: destinations
        anchors.top: logo.bottom
        anchors.topMargin: 24
        width: parent.width
        spacing: 4

        Repeater {
            model: rail.sections.sections

            delegate: AbstractButton {
                id: destination

                required property int index
                required property var modelData
                readonly property bool selected: rail.selectedIndex === index

                objectName: "railDestination" + index
                width: destinations.width
                height: 72
                focusPolicy: Qt.StrongFocus
                checkable: false

                Accessible.name: modelData.label
                Accessible.role: Accessible.PageTab
                Accessible.selected: selected

                onClicked: rail.changeDestination(index)
                Keys.onReturnPressed: destination.clicked()
                Keys.onEnterPressed: destination.clicked()

                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }

                contentItem: Column {
                    spacing: 5

                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: destination.modelData.icon
                        font.family: ToviraIcons.family
                        font.pixelSize: 30
                        color: Theme.current.navRailForeground
                    }

                    Text {
                        objectName: "railLabel"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: destination.modelData.label
                        font.pixelSize: 16
                        font.weight: Font.Medium
                        color: destination.selected ? Theme.current.menuTextSelected : Theme.current.navRailForeground
                    }
                }

                background: Item {
                    ToviraFocusRing {
                        shown: destination.visualFocus
                        gap: -4
                        cornerRadius: 8
                    }
                }
            }
        }
    }

    Column {
        id: trailing
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 20

        ToviraIconButtonWidget {
            objectName: "logOutButton"
            iconData: ToviraIcons.logOut
            accessibleName: qsTr("Log out")
            tapAction: rail.logUserOut
        }

        ToviraIconButtonWidget {
            objectName: "themeButtonDark"
            iconData: ToviraIcons.themeDark
            accessibleName: qsTr("Switch between light and dark theme")
            tapAction: rail.toggleTheme
        }

        ToviraIconButtonWidget {
            objectName: "themeButtonLight"
            iconData: ToviraIcons.themeLight
            accessibleName: qsTr("Switch between light and dark theme")
            tapAction: rail.toggleTheme
        }
    }
}
