import QtQuick
import Tovira

// What the login page shows while a Google sign-in is under way: the brand and a progress indicator.
Rectangle {
    id: loading
    objectName: "loginLoading"

    color: Theme.current.background

    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Signing in")

    Loader {
        id: titleBar
        width: parent.width
        active: ShellActions.isDesktopPlatform()
        sourceComponent: WindowTitleBar {}
    }

    LoginLogoRow {
        id: logo
        anchors.top: titleBar.bottom
        anchors.topMargin: 30
        anchors.horizontalCenter: parent.horizontalCenter
    }

    Item {
        anchors.top: logo.bottom
        anchors.bottom: parent.bottom
        width: parent.width

        ToviraSpinner {
            objectName: "loginSpinner"
            anchors.centerIn: parent
            width: 40
            height: 40
            color: Theme.current.highlight
        }
    }
}
