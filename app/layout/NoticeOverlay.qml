import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tovira

// Draws the notice at the head of ToviraSnackbar's queue: it slides down from the top edge, stays
// for the display time and slides back up; then the next one comes. A tap closes it at once, an
// upward swipe pushes it away. A notice that offers an action ("Undo") shows it as a button after
// the text and stays longer. Nothing else in the window is blocked, and the notice stands over
// pop-ups and dialogs as over everything else.
Item {
    id: overlay

    property int slideDuration: 1000
    property int displayTime: ToviraSnackbar.displayTime
    property int actionDisplayTime: ToviraSnackbar.actionDisplayTime
    readonly property bool hasAction: ToviraSnackbar.actionLabel.length > 0
    readonly property real maxBarWidth: 300
    readonly property real margin: 15
    readonly property real padding: 16
    // 0: above the window, out of sight; 1: in place.
    property real slide: 0

    function begin() {
        life.stop();
        overlay.slide = 0;
        if (ToviraSnackbar.hasNotice)
            life.start();
    }

    function close() {
        life.stop();
        overlay.slide = 0;
        ToviraSnackbar.dismissCurrent();
    }

    Component.onCompleted: begin()

    Connections {
        target: ToviraSnackbar

        // Deferred: the queue may move on from inside the animation's own last step.
        function onCurrentChanged() {
            restart.restart();
        }
    }

    Timer {
        id: restart
        interval: 0
        onTriggered: overlay.begin()
    }

    SequentialAnimation {
        id: life

        NumberAnimation {
            target: overlay
            property: "slide"
            to: 1
            duration: overlay.slideDuration
            easing.type: Easing.OutCirc
        }
        PauseAnimation {
            duration: overlay.hasAction ? overlay.actionDisplayTime : overlay.displayTime
        }
        NumberAnimation {
            target: overlay
            property: "slide"
            to: 0
            duration: overlay.slideDuration
            easing.type: Easing.OutCirc
        }
        ScriptAction {
            script: ToviraSnackbar.finishCurrent()
        }
    }

    // The place of the notice in the window. It draws nothing itself: the notice is drawn by the
    // layer below, which stands over every pop-up (a modal dialog included) so that it is neither
    // dimmed nor blocked by one, and a tap on it closes the notice rather than the dialog.
    Rectangle {
        id: bar
        objectName: "noticeBar"

        readonly property real innerWidth: width - 2 * overlay.padding
        readonly property real actionWidth: overlay.hasAction ? 16 + action.implicitWidth : 0
        readonly property bool sideBySide: icon.implicitWidth + 10 + message.implicitWidth + actionWidth <= innerWidth

        visible: ToviraSnackbar.hasNotice
        opacity: 0
        anchors.horizontalCenter: parent.horizontalCenter
        y: -height + overlay.slide * (overlay.margin + height) + swipe.pull
        width: Math.max(0, Math.min(overlay.maxBarWidth, overlay.width - 2 * overlay.margin))
        height: (sideBySide ? Math.max(icon.height, message.height, overlay.hasAction ? action.height : 0)
                            : icon.height + 10 + message.height + (overlay.hasAction ? 10 + action.height : 0))
                + 2 * overlay.padding
        color: ToviraSnackbar.background
        radius: ToviraSnackbar.radius
    }

    Popup {
        id: layer
        objectName: "noticeLayer"

        readonly property point origin: overlay.mapToItem(null, 0, 0)

        parent: T.Overlay.overlay
        z: 1000
        x: layer.origin.x + bar.x
        y: layer.origin.y + bar.y
        width: bar.width
        height: bar.height
        padding: 0
        modal: false
        dim: false
        focus: false
        closePolicy: Popup.NoAutoClose
        enter: null
        exit: null
        visible: ToviraSnackbar.hasNotice

        background: Rectangle {
            color: bar.color
            radius: bar.radius
        }

        contentItem: Item {
            Accessible.role: Accessible.AlertMessage
            Accessible.name: ToviraSnackbar.text

            Text {
                id: icon
                objectName: "noticeIcon"
                x: bar.sideBySide ? (bar.width - (implicitWidth + 10 + message.width + bar.actionWidth)) / 2
                                  : (bar.width - implicitWidth) / 2
                y: bar.sideBySide ? (bar.height - height) / 2 : overlay.padding
                text: ToviraSnackbar.icon
                color: "white"
                font.family: ToviraIcons.family
                font.pixelSize: 22
            }

            Text {
                id: message
                objectName: "noticeText"
                x: bar.sideBySide ? icon.x + icon.implicitWidth + 10 : overlay.padding
                y: bar.sideBySide ? (bar.height - height) / 2 : icon.y + icon.height + 10
                width: bar.sideBySide ? implicitWidth : bar.innerWidth
                text: ToviraSnackbar.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: "white"
                font.pixelSize: 15
            }

            // Takes the press itself, so that nothing beneath (a modal dialog's veil, which would
            // close the dialog) sees it. A tap closes the notice; so does a swipe, which first pulls
            // it upwards.
            MouseArea {
                id: swipe

                property real startY: 0
                readonly property real pull: pressed ? Math.min(0, pullY) : 0
                property real pullY: 0

                anchors.fill: parent
                // In window coordinates: the notice itself moves with the pull.
                onPressed: mouse => {
                    swipe.startY = swipe.mapToItem(null, mouse.x, mouse.y).y;
                    swipe.pullY = 0;
                }
                onPositionChanged: mouse => swipe.pullY = swipe.mapToItem(null, mouse.x, mouse.y).y - swipe.startY
                onReleased: overlay.close()
            }

            // The notice's action: over the swipe area, so that pressing it takes the action
            // rather than only closing the notice.
            Text {
                id: action
                objectName: "noticeAction"
                visible: overlay.hasAction
                x: bar.sideBySide ? message.x + message.width + 16 : (bar.width - implicitWidth) / 2
                y: bar.sideBySide ? (bar.height - height) / 2 : message.y + message.height + 10
                text: ToviraSnackbar.actionLabel
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 15
                font.weight: Font.Bold
                font.underline: actionArea.containsMouse
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.onPressAction: ToviraSnackbar.triggerAction()

                MouseArea {
                    id: actionArea
                    objectName: "noticeActionArea"
                    anchors.fill: parent
                    anchors.margins: -8
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        life.stop();
                        overlay.slide = 0;
                        ToviraSnackbar.triggerAction();
                    }
                }
            }
        }
    }
}
