import QtQuick
import QtQuick.Controls.Basic
import Tovira

// The page frame. By window width and current route it fills its places: the title bar above the
// page on wide windows, and on narrow ones a top bar, a folder bar around the mail list, a bottom
// bar and a floating compose button. The bars are set into their places by the shell.
Page {
    id: frame

    required property string pageName
    property string routePath: ""
    readonly property layoutPlan plan: LayoutRules.plan(ScreenSize.screenWidth, RouteService.currentRoute)

    readonly property var pageFiles: ({
            "LoginPage": "login/LoginPage.qml",
            "EmailPage": "email/EmailPage.qml",
            "EmailDetailsPage": "email/EmailDetailsPage.qml"
        })

    property Component titleBar: null
    property Component topBar: null
    property Component folderBar: null
    property Component bottomBar: null
    property Component composeButton: null

    background: Rectangle {
        color: Theme.pageBackground
    }

    header: Loader {
        objectName: "topBarPlace"
        active: frame.plan.topBar
        sourceComponent: frame.topBar
    }

    footer: Loader {
        objectName: "bottomBarPlace"
        active: frame.plan.bottomBar
        sourceComponent: frame.bottomBar
    }

    Column {
        anchors.fill: parent

        Loader {
            id: titleBarPlace
            objectName: "titleBarPlace"
            width: parent.width
            active: frame.plan.titleBar
            sourceComponent: frame.titleBar
        }

        Loader {
            id: folderBarPlace
            objectName: "folderBarPlace"
            width: parent.width
            active: frame.plan.folderBar
            sourceComponent: frame.folderBar
        }

        Loader {
            id: pagePlace
            objectName: "pagePlace"
            width: parent.width
            height: parent.height - titleBarPlace.height - folderBarPlace.height
            source: "qrc:/qt/qml/Tovira/pages/" + frame.pageFiles[frame.pageName]
        }
    }

    Loader {
        objectName: "composeButtonPlace"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        active: frame.plan.composeButton
        sourceComponent: frame.composeButton
    }
}
