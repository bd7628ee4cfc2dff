import QtQuick
import QtQuick.Controls.Basic
import Tovira

// The page frame. By window width and current route it fills its places: the title bar above the
// page on wide windows, and on narrow ones a top bar, a folder bar around the mail list, a bottom
// bar and a floating compose button. The mail screens set the folder bar and the compose form.
Page {
    id: frame

    required property string pageName
    property string routePath: ""
    // The page is made in slices over the frames after the frame first shows, instead of in one go:
    // the window's first page at start-up.
    property bool pageInBackground: false
    readonly property layoutPlan plan: LayoutRules.plan(ScreenSize.screenWidth, RouteService.currentRoute)

    readonly property var pageFiles: ({
            "LoginPage": "login/LoginPage.qml",
            "EmailPage": "email/EmailPage.qml",
            "EmailDetailsPage": "email/EmailDetailsPage.qml"
        })

    property Component titleBar: Component {
        WindowTitleBar {}
    }
    property Component topBar: Component {
        TopNavbar {}
    }
    property Component folderBar: Component {
        InboxMainNavBar {}
    }
    property Component bottomBar: Component {
        BottomNavBar {}
    }
    property Component composeButton: Component {
        ToviraComposeButton {}
    }
    // The compose form shown in the sheet; without one the button asks the mailbox instead.
    property Component composeForm: Component {
        Compose {
            inSheet: true
        }
    }

    function openCompose() {
        if (frame.composeForm)
            frame.composeSheet().open();
        else
            ShellActions.selectCompose();
    }

    // The sheet, finished at once when it is wanted before it was made in the background.
    function composeSheet() {
        composeSheetPlace.asynchronous = false;
        return composeSheetPlace.item;
    }

    background: Rectangle {
        color: Theme.pageBackground
    }

    header: Loader {
        objectName: "topBarPlace"
        // Sized from the bar itself, so the place shrinks to nothing when the bar goes away.
        height: item ? (item as Item).implicitHeight : 0
        active: frame.plan.topBar
        sourceComponent: frame.topBar
    }

    footer: Loader {
        objectName: "bottomBarPlace"
        height: item ? (item as Item).implicitHeight : 0
        active: frame.plan.bottomBar
        sourceComponent: frame.bottomBar
    }

    Column {
        anchors.fill: parent

        Loader {
            id: titleBarPlace
            objectName: "titleBarPlace"
            width: parent.width
            height: item ? (item as Item).height : 0
            active: frame.plan.titleBar
            sourceComponent: frame.titleBar
        }

        Loader {
            id: folderBarPlace
            objectName: "folderBarPlace"
            width: parent.width
            height: item ? (item as Item).implicitHeight : 0
            active: frame.plan.folderBar
            sourceComponent: frame.folderBar
        }

        Loader {
            id: pagePlace
            objectName: "pagePlace"
            width: parent.width
            height: parent.height - titleBarPlace.height - folderBarPlace.height
            asynchronous: frame.pageInBackground
            source: "qrc:/qt/qml/Tovira/pages/" + frame.pageFiles[frame.pageName]
        }
    }

    // Reply and Forward on a narrow message page open the form in the sheet (the desktop mailbox
    // shows it in place of the message instead).
    Connections {
        target: MessageActions
        function onComposeRequested() {
            if (frame.visible && frame.composeForm && Breakpoints.isLaptopDown(ScreenSize.screenWidth))
                frame.composeSheet().open();
        }
    }

    // Ctrl+N.
    Connections {
        target: ShellActions
        function onNewMessageRequested() {
            if (!frame.visible || !RouteService.currentRoute.startsWith("/emails"))
                return;
            if (Breakpoints.isLaptopDown(ScreenSize.screenWidth))
                frame.openCompose();
            else
                ShellActions.selectCompose();
        }
    }

    // Made in the frames after the page first shows: the first frame has no use for it.
    // Once made, the sheet is handed the frame's form and the frame itself.
    Loader {
        id: composeSheetPlace
        asynchronous: true
        sourceComponent: ComposeSheet {}
        onLoaded: {
            const sheet = item as ComposeSheet;
            sheet.form = Qt.binding(() => frame.composeForm);
            sheet.owner = frame;
        }
    }

    Loader {
        objectName: "composeButtonPlace"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        active: frame.plan.composeButton
        sourceComponent: frame.composeButton
        onLoaded: {
            if (item.hasOwnProperty("pressAction"))
                item.pressAction = frame.openCompose;
        }
    }
}
