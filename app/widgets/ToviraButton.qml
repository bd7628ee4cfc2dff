import QtQuick
import QtQuick.Controls.Basic
import Tovira

// The filled button. Without a press action it is drawn disabled and cannot be pressed.
Button {
    id: control

    property string label: ""
    property string leadingIcon: ""
    property var pressAction: null
    property bool fullWidth: false

    enabled: typeof pressAction === "function"
    leftPadding: 20
    rightPadding: 20
    topPadding: 15
    bottomPadding: 15
    opacity: enabled ? 1 : 0.45
    focusPolicy: Qt.StrongFocus

    Accessible.name: label
    Accessible.role: Accessible.Button

    onClicked: {
        if (typeof pressAction === "function")
            pressAction.call(null);
    }
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    HoverHandler {
        cursorShape: control.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    }

    contentItem: Row {
        spacing: 5

        Text {
            objectName: "buttonIcon"
            anchors.verticalCenter: parent.verticalCenter
            visible: control.leadingIcon.length > 0
            text: control.leadingIcon
            font.family: ToviraIcons.family
            font.pixelSize: 20
            color: Theme.current.buttonForeground
        }

        Text {
            objectName: "buttonLabel"
            anchors.verticalCenter: parent.verticalCenter
            width: control.fullWidth
                   ? Math.max(0, control.availableWidth - (control.leadingIcon.length > 0 ? parent.children[0].width + 5 : 0))
                   : implicitWidth
            height: 20
            text: control.label
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            color: Theme.current.buttonForeground
            font.pixelSize: 15
            font.weight: Font.Medium
        }
    }

    background: Rectangle {
        implicitHeight: 50
        radius: 8
        color: Theme.current.buttonBackground

        ToviraFocusRing {
            shown: control.visualFocus
            cornerRadius: 8
        }
    }
}
