import QtQuick
import Tovira

// The top bar of narrow windows: on desktop the window's own title bar, then the logo, the search
// field taking the remaining width, and the avatar.
Rectangle {
    id: bar

    readonly property bool desktop: ShellActions.isDesktopPlatform()

    implicitHeight: column.implicitHeight
    color: Theme.current.background

    Column {
        id: column
        width: parent.width

        Loader {
            objectName: "topBarTitleBar"
            width: parent.width
            active: bar.desktop
            sourceComponent: WindowTitleBar {}
        }

        Item {
            width: parent.width
            height: 55 + 2 * 15

            ToviraLogo {
                id: logo
                x: 15
                anchors.verticalCenter: parent.verticalCenter
            }

            Search {
                objectName: "topBarSearch"
                anchors.left: logo.right
                anchors.right: avatar.left
                anchors.verticalCenter: parent.verticalCenter
            }

            AvatarWidget {
                id: avatar
                objectName: "topBarAvatar"
                anchors.right: parent.right
                anchors.rightMargin: 15
                anchors.verticalCenter: parent.verticalCenter
                width: 55
                height: 55
            }
        }
    }
}
