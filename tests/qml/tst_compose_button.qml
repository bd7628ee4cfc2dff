import QtQuick
import QtTest
import Tovira

// The Compose button runs its own action, or without one asks for the compose panel.
TestCase {
    id: testCase
    name: "ToviraComposeButton"
    width: 400
    height: 200
    when: windowShown
    visible: true

    property int presses: 0

    Component {
        id: buttonComponent

        ToviraComposeButton {}
    }

    SignalSpy {
        id: composeSpy
        target: ShellActions
        signalName: "composeRequested"
    }

    function init() {
        presses = 0;
        composeSpy.clear();
    }

    function test_size() {
        const button = createTemporaryObject(buttonComponent, testCase);
        compare(button.width, 135);
        compare(button.height, 35);
        compare(findChild(button, "composeButton").background.radius, 5);
        compare(findChild(button, "composeButton").background.color, Theme.current.buttonBackground);
    }

    function test_press_data() {
        return [
            { tag: "own action", action: true, keyboard: false },
            { tag: "no action: compose panel", action: false, keyboard: false },
            { tag: "keyboard", action: true, keyboard: true }
        ];
    }

    function test_press(data) {
        const button = createTemporaryObject(buttonComponent, testCase,
                                             data.action ? { pressAction: () => testCase.presses++ } : {});
        if (data.keyboard) {
            findChild(button, "composeButton").forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Return);
        } else {
            mouseClick(button);
        }
        compare(presses, data.action ? 1 : 0);
        compare(composeSpy.count, data.action ? 0 : 1);
    }
}
