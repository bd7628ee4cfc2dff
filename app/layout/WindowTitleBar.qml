import QtQuick
import Tovira

// The window's own title bar: a drag area and the minimise, maximise and close buttons. On "/login" it
// is see-through and has no maximise button.
Item {
    id: bar

    readonly property bool onLogin: RouteService.currentRoute === "/login"
    readonly property color barColor: onLogin ? "transparent" : Theme.current.surface
    // The bar's own idea of the window state: read from the window when the bar appears, then flipped
    // only by its maximise button.
    property bool isMaximized: false

    implicitHeight: 40
    height: 40

    Component.onCompleted: bar.isMaximized = WindowManager.isMaximized()

    function handleMaximize() {
        if (bar.isMaximized)
            WindowManager.restore();
        else
            WindowManager.maximize();
        bar.isMaximized = !bar.isMaximized;
    }

    Rectangle {
        id: dragArea
        objectName: "titleDragArea"
        x: 0
        width: bar.width - strip.width
        height: 40
        color: bar.barColor

        MouseArea {
            id: dragMouse
            property point pressedAt
            property bool dragging: false

            anchors.fill: parent
            acceptedButtons: Qt.LeftButton
            // Moving starts only once the pointer has travelled, so a double-click still arrives.
            onPressed: mouse => {
                pressedAt = Qt.point(mouse.x, mouse.y);
                dragging = false;
            }
            onPositionChanged: mouse => {
                if (!pressed || dragging)
                    return;
                if (Math.abs(mouse.x - pressedAt.x) + Math.abs(mouse.y - pressedAt.y) > 3) {
                    dragging = true;
                    WindowManager.startDragging();
                }
            }
            onDoubleClicked: {
                if (WindowManager.isMaximized())
                    WindowManager.unmaximize();
                else
                    WindowManager.maximize();
            }
        }
    }

    Rectangle {
        id: strip
        objectName: "titleButtonStrip"
        anchors.right: parent.right
        width: buttons.implicitWidth + 10 + 10
        height: 40
        color: bar.barColor

        Row {
            id: buttons
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right
            anchors.rightMargin: 10
            spacing: 10

            ToviraIconButtonWidget {
                objectName: "minimizeButton"
                iconData: ToviraIcons.minimize
                accessibleName: qsTr("Minimise")
                tapAction: () => WindowManager.minimize()
                pointerCursor: Qt.PointingHandCursor
            }

            ToviraIconButtonWidget {
                objectName: "maximizeButton"
                visible: !bar.onLogin
                iconData: ToviraIcons.maximize
                iconRotation: bar.isMaximized ? 180 : 0
                iconShiftY: bar.isMaximized ? 2 : 0
                accessibleName: bar.isMaximized ? qsTr("Restore") : qsTr("Maximise")
                tapAction: bar.handleMaximize
                pointerCursor: Qt.PointingHandCursor
            }

            ToviraIconButtonWidget {
                objectName: "closeButton"
                iconData: ToviraIcons.close
                accessibleName: qsTr("Close")
                tapAction: () => ShellActions.closeWindow()
                pointerCursor: Qt.PointingHandCursor
            }
        }
    }
}
