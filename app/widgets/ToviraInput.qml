pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Tovira

// A form text field with a floating label, an optional password toggle and the filled-and-outlined
// or the bare look. The label, the controller and whether the text starts hidden are taken once, when
// the input is created. The input owns its controller, given or made, and releases it when it goes.
Item {
    id: root

    property string label: ""
    property bool autofocus: false
    property bool isPassword: false
    property bool outlined: true
    property var changedAction: null
    // A function from the text to an error message, or to an empty value when the text is fine.
    property var validator: null
    property string initialValue: ""
    property TextController controller: null

    property string labelText: ""
    property TextController myController: null
    property bool isObscured: false
    property string errorText: ""
    readonly property alias field: field
    readonly property bool labelFloats: field.activeFocus || field.text.length > 0

    implicitWidth: 280
    implicitHeight: box.height + (error.visible ? error.height + 4 : 0)

    // Runs the validator on the current text, shows its message, and tells whether the text passed.
    function validate() {
        const message = typeof root.validator === "function" ? root.validator.call(null, field.text) : null;
        root.errorText = message ? String(message) : "";
        return root.errorText.length === 0;
    }

    function handleShowPasswordClick() {
        root.isObscured = !root.isObscured;
    }

    Component {
        id: ownController

        TextController {
        }
    }

    Component.onCompleted: {
        root.labelText = root.label;
        root.isObscured = root.isPassword;
        root.myController = root.controller ? root.controller : ownController.createObject(null, { "text": root.initialValue });
        field.text = root.myController.text;
        if (root.autofocus)
            field.forceActiveFocus();
    }
    Component.onDestruction: {
        if (root.myController)
            root.myController.release();
    }

    Connections {
        target: root.myController

        function onTextChanged() {
            if (field.text !== root.myController.text)
                field.text = root.myController.text;
        }
    }

    Rectangle {
        id: box
        objectName: "inputBox"
        width: root.width
        height: 48
        radius: 8
        color: root.outlined ? Theme.current.surface : "transparent"
        border.width: root.outlined ? 1 : 0
        border.color: Theme.current.inputBorder

        TextField {
            id: field
            objectName: "inputField"
            anchors.left: parent.left
            anchors.right: toggle.visible ? toggle.left : parent.right
            anchors.bottom: parent.bottom
            height: 36
            leftPadding: root.outlined ? 12 : 0
            rightPadding: 8
            topPadding: 4
            bottomPadding: 6
            enabled: root.enabled
            echoMode: root.isObscured ? TextInput.Password : TextInput.Normal
            passwordCharacter: "\u2022"
            color: Theme.current.primaryText
            selectionColor: Theme.current.iconActive
            selectedTextColor: Theme.current.buttonForeground
            font.pixelSize: 15
            background: null
            cursorDelegate: Rectangle {
                width: 2
                color: Theme.current.iconActive
                visible: field.activeFocus && field.cursorVisible
            }

            Accessible.name: root.labelText
            Accessible.passwordEdit: root.isObscured

            onTextEdited: {
                if (root.myController)
                    root.myController.text = field.text;
                if (typeof root.changedAction === "function")
                    root.changedAction.call(null, field.text);
            }
        }

        Text {
            objectName: "inputLabel"
            x: field.leftPadding
            y: root.labelFloats ? 4 : (box.height - height) / 2
            text: root.labelText
            textFormat: Text.PlainText
            font.pixelSize: root.labelFloats ? 12 : 15
            font.weight: root.labelFloats ? Font.Medium : Font.Normal
            color: root.labelFloats ? Theme.current.selectionMarker : Theme.current.secondaryText

            Behavior on y {
                NumberAnimation {
                    duration: 120
                }
            }
        }

        ToviraIconButtonWidget {
            id: toggle
            objectName: "passwordToggle"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            visible: root.isPassword
            iconData: root.isObscured ? ToviraIcons.passwordHidden : ToviraIcons.passwordVisible
            iconSize: 20
            accessibleName: root.isObscured ? qsTr("Show password") : qsTr("Hide password")
            tapAction: root.handleShowPasswordClick
        }
    }

    Text {
        id: error
        objectName: "inputError"
        anchors.top: box.bottom
        anchors.topMargin: 4
        width: root.width
        visible: root.errorText.length > 0
        text: root.errorText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.current.selectionMarker
        font.pixelSize: 12
    }
}
