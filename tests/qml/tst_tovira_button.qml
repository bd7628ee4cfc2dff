import QtQuick
import QtTest
import Tovira

// The filled button: disabled without an action, runs its action by pointer and keyboard, and lays
// out its optional icon and full-width label.
TestCase {
    id: testCase
    name: "ToviraButton"
    width: 600
    height: 300
    when: windowShown
    visible: true

    property int presses: 0

    Component {
        id: buttonComponent

        ToviraButton {
            label: "Send"
        }
    }

    function init() {
        presses = 0;
    }

    function test_withoutActionIsDisabled() {
        const button = createTemporaryObject(buttonComponent, testCase);
        verify(!button.enabled);
        verify(button.opacity < 1);
        mouseClick(button);
        compare(presses, 0);
    }

    function test_pressRunsTheAction_data() {
        return [
            { tag: "pointer", how: "mouse" },
            { tag: "space", how: Qt.Key_Space },
            { tag: "return", how: Qt.Key_Return }
        ];
    }

    function test_pressRunsTheAction(data) {
        const button = createTemporaryObject(buttonComponent, testCase, { pressAction: () => testCase.presses++ });
        verify(button.enabled);
        if (data.how === "mouse") {
            mouseClick(button);
        } else {
            button.forceActiveFocus(Qt.TabFocusReason);
            keyClick(data.how);
        }
        compare(presses, 1);
    }

    function test_keyboardFocusIsVisible() {
        const button = createTemporaryObject(buttonComponent, testCase, { pressAction: () => {} });
        button.forceActiveFocus(Qt.TabFocusReason);
        verify(button.visualFocus);
        verify(button.background.children[0].visible, "focus ring shown");
    }

    function test_layout_data() {
        return [
            { tag: "label only", icon: "", fullWidth: false },
            { tag: "with icon", icon: ToviraIcons.send, fullWidth: false },
            { tag: "full width", icon: "", fullWidth: true }
        ];
    }

    function test_layout(data) {
        const button = createTemporaryObject(buttonComponent, testCase,
                                             { leadingIcon: data.icon, fullWidth: data.fullWidth, pressAction: () => {} });
        button.width = 400;
        const icon = findChild(button, "buttonIcon");
        const label = findChild(button, "buttonLabel");
        compare(icon.visible, data.icon.length > 0);
        compare(label.height, 20);
        compare(label.font.pixelSize, 15);
        compare(label.color, Theme.current.buttonForeground);
        compare(button.leftPadding, 20);
        compare(button.topPadding, 15);
        if (data.fullWidth)
            compare(label.width, button.availableWidth);
        else
            compare(label.width, label.implicitWidth);
        if (data.icon.length > 0)
            compare(icon.font.pixelSize, 20);
        compare(button.Accessible.name, "Send");
    }
}
