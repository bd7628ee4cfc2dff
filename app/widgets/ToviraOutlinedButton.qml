import QtQuick
import QtQuick.Controls.Basic
import Tovira

// The outlined button. It fills with the active colour while the pointer is over it. While loading it
// keeps its size, shows only a spinner and ignores presses and the pointer. Without a press action it
// cannot be pressed but still answers the pointer.
Item {
    id: root

    property string label: ""
    property string leadingIcon: ""
    property var pressAction: null
    property bool isLoading: false
    property bool isHovered: false

    readonly property bool canPress: typeof pressAction === "function" && !isLoading
    readonly property color foreground: isHovered ? Theme.current.primaryText : Theme.current.secondaryText

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight
    activeFocusOnTab: false

    function press() {
        if (root.canPress)
            root.pressAction.call(null);
    }

    // Hover lives on the outer item so that it still works while the button itself is disabled.
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
        onHoveredChanged: {
            if (!hovered)
                root.isHovered = false;
            else if (!root.isLoading)
                root.isHovered = true;
        }
    }

    Button {
        id: button
        objectName: "outlinedButton"
        anchors.fill: parent
        enabled: root.canPress
        focusPolicy: Qt.StrongFocus
        leftPadding: 20
        rightPadding: 20
        topPadding: 15
        bottomPadding: 15

        Accessible.name: root.label
        Accessible.role: Accessible.Button

        onClicked: root.press()
        Keys.onReturnPressed: root.press()
        Keys.onEnterPressed: root.press()

        contentItem: Item {
            implicitWidth: children[0].implicitWidth
            implicitHeight: children[0].implicitHeight

            Row {
                objectName: "outlinedContent"
                anchors.centerIn: parent
                spacing: 5
                opacity: root.isLoading ? 0 : 1

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.leadingIcon.length > 0
                    text: root.leadingIcon
                    font.family: ToviraIcons.family
                    font.pixelSize: 17
                    color: root.foreground
                }

                Text {
                    objectName: "outlinedLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.label
                    textFormat: Text.PlainText
                    color: root.foreground
                    font.pixelSize: 14
                    font.weight: Font.Medium
                }
            }

            ToviraSpinner {
                objectName: "outlinedSpinner"
                anchors.centerIn: parent
                width: 10
                height: 10
                visible: root.isLoading
                color: Theme.current.iconActive
            }
        }

        background: Rectangle {
            objectName: "outlinedBackground"
            implicitHeight: 48
            radius: 8
            color: root.isHovered ? Theme.current.iconActive : Theme.current.surface
            border.width: 1
            border.color: Theme.current.iconActive

            ToviraFocusRing {
                shown: button.visualFocus
                cornerRadius: 8
            }
        }
    }
}
