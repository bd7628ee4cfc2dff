import QtQuick
import QtQuick.Controls.Basic
import Tovira

// A provider's sign-in button: its logo and label in a rounded, outlined box. Used on the login page
// (see-through) and in the account-import dialog (filled).
AbstractButton {
    id: control

    property var pressAction: null
    property string imagePath: ""
    property bool filled: false

    implicitHeight: 55
    implicitWidth: 280
    focusPolicy: Qt.StrongFocus

    Accessible.name: control.text
    Accessible.role: Accessible.Button

    onClicked: {
        if (typeof pressAction === "function")
            pressAction.call(null);
    }
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    contentItem: Item {
        Row {
            anchors.centerIn: parent
            spacing: 12

            Image {
                objectName: "providerLogo"
                anchors.verticalCenter: parent.verticalCenter
                width: 30
                height: 30
                source: control.imagePath.length > 0 ? "qrc:/" + control.imagePath : ""
                sourceSize.width: 60
                sourceSize.height: 60
                fillMode: Image.PreserveAspectFit
            }

            Text {
                objectName: "providerLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                textFormat: Text.PlainText
                color: Theme.current.primaryText
                font.pixelSize: 15
            }
        }
    }

    background: Rectangle {
        radius: 8
        color: control.filled ? Theme.current.surface : "transparent"
        border.width: 1
        border.color: control.hovered ? Theme.current.iconActive : Theme.current.inputBorder

        ToviraFocusRing {
            shown: control.visualFocus
            cornerRadius: 8
        }
    }
}
