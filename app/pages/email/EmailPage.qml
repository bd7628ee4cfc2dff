import QtQuick
import Tovira

// The mailbox page ("/emails"). While it exists it keeps the mailbox's live connections open. It
// shows the desktop layout on wide windows and the list alone (framed by the folder tabs) on narrow
// ones, and keeps the window resizable.
Rectangle {
    id: page

    readonly property bool wide: !Breakpoints.isLaptopDown(ScreenSize.screenWidth)
    property alias connections: connections

    function build() {
        if (ShellActions.isDesktopPlatform())
            WindowManager.setResizable(true);
    }

    color: Theme.current.background
    onWideChanged: page.build()
    Component.onCompleted: page.build()

    MailPageConnections {
        id: connections
    }

    Connections {
        target: EmailService
        function onChanged() {
            page.build();
        }
    }

    Loader {
        id: content
        objectName: "mailContent"
        anchors.fill: parent
        sourceComponent: page.wide ? desktopPage : mobilePage
    }

    Component {
        id: desktopPage
        DesktopEmailPage {}
    }

    Component {
        id: mobilePage
        MobileEmailPage {}
    }
}
