import QtQuick
import Tovira

// Draws the notice at the head of ToviraSnackbar's queue at the top of the window. It stays for the
// display time; a tap closes it at once. The rest of the window stays usable.
Item {
    id: overlay

    Timer {
        id: displayTimer
        interval: ToviraSnackbar.displayTime
        onTriggered: ToviraSnackbar.finishCurrent()
    }

    Connections {
        target: ToviraSnackbar

        function onCurrentChanged() {
            if (ToviraSnackbar.hasNotice)
                displayTimer.restart();
            else
                displayTimer.stop();
        }
    }

    Rectangle {
        id: bar
        objectName: "noticeBar"
        visible: ToviraSnackbar.hasNotice
        anchors.top: parent.top
        anchors.topMargin: 15
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(300, overlay.width - 30)
        height: content.implicitHeight + 32
        color: ToviraSnackbar.background
        radius: ToviraSnackbar.radius

        Flow {
            id: content
            anchors.fill: parent
            anchors.margins: 16
            spacing: 10

            Text {
                text: ToviraSnackbar.icon
                color: "white"
                font.family: "ToviraIcons"
                font.pixelSize: 20
            }

            Text {
                objectName: "noticeText"
                width: Math.min(implicitWidth, content.width)
                text: ToviraSnackbar.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: "white"
                font.pixelSize: 15
            }
        }

        TapHandler {
            onTapped: ToviraSnackbar.dismissCurrent()
        }
    }
}
