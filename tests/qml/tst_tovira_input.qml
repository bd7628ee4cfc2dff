import QtQuick
import QtTest
import Tovira

// The text input: password toggle, controller ownership, label taken once, change reports, looks.
TestCase {
    id: testCase
    name: "ToviraInput"
    width: 500
    height: 300
    when: windowShown
    visible: true

    property var changes: []

    Component {
        id: inputComponent

        ToviraInput {
            x: 20
            y: 20
            width: 300
            label: "Password"
        }
    }

    Component {
        id: controllerComponent

        TextController {}
    }

    function init() {
        changes = [];
    }

    function test_passwordToggle() {
        const input = createTemporaryObject(inputComponent, testCase, { isPassword: true, initialValue: "secret" });
        const toggle = findChild(input, "passwordToggle");
        verify(toggle.visible);
        verify(input.isObscured);
        compare(input.field.echoMode, TextInput.Password);
        compare(toggle.iconData, ToviraIcons.passwordHidden);
        compare(findChild(toggle, "iconGlyph").color, Theme.current.icon);
        mouseClick(toggle);
        verify(!input.isObscured);
        compare(input.field.echoMode, TextInput.Normal);
        compare(toggle.iconData, ToviraIcons.passwordVisible);
        mouseClick(toggle);
        verify(input.isObscured);
        compare(toggle.iconData, ToviraIcons.passwordHidden);
    }

    function test_plainInputNeverHides() {
        const input = createTemporaryObject(inputComponent, testCase, { label: "Email" });
        verify(!findChild(input, "passwordToggle").visible);
        verify(!input.isObscured);
        compare(input.field.echoMode, TextInput.Normal);
    }

    function test_controllerWinsOverInitialValue() {
        const controller = controllerComponent.createObject(null, { text: "from controller" });
        const input = createTemporaryObject(inputComponent, testCase, { controller: controller, initialValue: "ignored" });
        compare(input.field.text, "from controller");
        compare(input.myController, controller);
        controller.text = "changed elsewhere";
        compare(input.field.text, "changed elsewhere");
    }

    function test_initialValueWithoutController() {
        const input = createTemporaryObject(inputComponent, testCase, { initialValue: "hello" });
        compare(input.field.text, "hello");
        compare(input.myController.text, "hello");
    }

    function test_inputReleasesItsController_data() {
        return [
            { tag: "made by the input", given: false },
            { tag: "handed in", given: true }
        ];
    }

    function test_inputReleasesItsController(data) {
        const props = data.given ? { controller: controllerComponent.createObject(null) } : {};
        const input = inputComponent.createObject(testCase, props);
        const controller = input.myController;
        controller.text = "kept until the input goes";
        input.destroy();
        // A released controller is gone: its properties no longer read.
        tryVerify(() => controller.text === undefined, 2000, "released with the input");
    }

    function test_labelIsTakenOnce() {
        const input = createTemporaryObject(inputComponent, testCase, { label: "Subject" });
        input.label = "Something else";
        compare(input.labelText, "Subject");
        compare(findChild(input, "inputLabel").text, "Subject");
    }

    function test_typingReportsTheWholeText() {
        const input = createTemporaryObject(inputComponent, testCase,
                                            { label: "To", changedAction: text => testCase.changes.push(text) });
        input.field.forceActiveFocus();
        keyClick(Qt.Key_A);
        keyClick(Qt.Key_B);
        compare(changes, ["a", "ab"]);
        compare(input.myController.text, "ab");
    }

    function test_floatingLabel() {
        const input = createTemporaryObject(inputComponent, testCase, { label: "To" });
        const label = findChild(input, "inputLabel");
        verify(!input.labelFloats);
        input.field.forceActiveFocus();
        verify(input.labelFloats);
        compare(label.color, Theme.current.selectionMarker);
        compare(label.font.weight, Font.Medium);
        compare(input.field.color, Theme.current.primaryText);
    }

    function test_look_data() {
        return [
            { tag: "outlined", outlined: true, border: 1, radius: 8 },
            { tag: "bare", outlined: false, border: 0, radius: 8 }
        ];
    }

    function test_look(data) {
        const input = createTemporaryObject(inputComponent, testCase, { outlined: data.outlined });
        const box = findChild(input, "inputBox");
        compare(box.border.width, data.border);
        compare(box.border.color, Theme.current.inputBorder);
        compare(box.radius, data.radius);
        if (data.outlined)
            compare(box.color, Theme.current.surface);
        else
            compare(box.color.a, 0);
        input.field.forceActiveFocus();
        compare(box.border.width, data.border, "the same outline with focus");
    }

    function test_validator() {
        const input = createTemporaryObject(inputComponent, testCase,
                                            { validator: text => text.length === 0 ? "Required" : null });
        verify(!input.validate());
        compare(findChild(input, "inputError").text, "Required");
        verify(findChild(input, "inputError").visible);
        input.field.text = "x";
        verify(input.validate());
        verify(!findChild(input, "inputError").visible);
    }

    function test_autofocus() {
        const input = createTemporaryObject(inputComponent, testCase, { autofocus: true });
        verify(input.field.activeFocus);
    }
}
