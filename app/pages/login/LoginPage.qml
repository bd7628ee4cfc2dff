import QtQuick
import Tovira

// The sign-in screen. Its form and the Google sign-in arrive with the sign-in work; for now it shows
// the window's own title bar and the brand.
Rectangle {
    id: page

    color: Theme.current.background

    Loader {
        objectName: "loginTitleBar"
        width: parent.width
        active: ShellActions.isDesktopPlatform()
        sourceComponent: WindowTitleBar {}
    }

    Column {
        anchors.centerIn: parent
        spacing: 12

        ToviraLogo {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 80
            height: 80
        }

        ToviraLogoText {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 150
            height: 45
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Sign In"
            color: Theme.current.secondaryText
            font.pixelSize: 16
        }
    }
}
