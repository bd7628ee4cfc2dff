import QtQuick
import QtQuick.Controls.Basic
import Tovira

// The application root: the one window, the routes with their slide transition, the notices laid
// over every route, and the resize edges of the frameless window. Hidden until start-up sizes it.
ApplicationWindow {
    id: root

    property bool isLoggedIn: false

    function start(loggedIn, firstRoute) {
        root.isLoggedIn = loggedIn;
        const route = firstRoute && firstRoute.length > 0 ? firstRoute : (loggedIn ? "/emails" : "/login");
        RouteService.resetTo(route);
        AppState.initAsyncState(loggedIn);
        root.title = Qt.binding(() => EmailService.unreadCounts.title);
    }

    function changeTheme() {
        AppState.changeTheme();
    }

    visible: false
    width: 400
    height: 600
    minimumWidth: 360
    minimumHeight: 480
    // The inbox's unread count joins the title once start-up has registered the mail service (the
    // root is made before the services, and a singleton looked up too early stays empty).
    title: "Tovira"
    color: Theme.pageBackground

    Binding {
        target: ScreenSize
        property: "screenWidth"
        value: root.width
    }

    Binding {
        target: ScreenSize
        property: "screenHeight"
        value: root.height
    }

    AppRouter {
        id: router
        objectName: "router"
        anchors.fill: parent
    }

    AppKeys {
    }

    NoticeOverlay {
        objectName: "noticeOverlay"
        anchors.fill: parent
        z: 100
    }

    WindowResizeAreas {
        anchors.fill: parent
        z: 200
        enabled: WindowManager.resizable && !WindowManager.maximized
    }
}
