import QtQuick
import QtTest
import Tovira

// The icon button: glyph alone or with a label, hover colour, tap by pointer and keyboard.
TestCase {
    id: testCase
    name: "ToviraIconButtonWidget"
    width: 400
    height: 200
    when: windowShown
    visible: true

    property int taps: 0

    Component {
        id: buttonComponent

        ToviraIconButtonWidget {
            x: 40
            y: 40
            iconData: ToviraIcons.trash
        }
    }

    function init() {
        taps = 0;
        mouseMove(testCase, 390, 190);
    }

    function test_labelAndGap_data() {
        return [
            { tag: "empty label: glyph alone", label: "", gap: false },
            { tag: "label: gap of 5", label: "Delete", gap: true }
        ];
    }

    function test_labelAndGap(data) {
        const button = createTemporaryObject(buttonComponent, testCase, { label: data.label });
        const glyph = findChild(button, "iconGlyph");
        const gap = findChild(button, "iconLabelGap");
        const label = findChild(button, "iconLabel");
        compare(glyph.font.pixelSize, 25);
        compare(glyph.font.family, "ToviraIcons");
        compare(gap.visible, data.gap);
        compare(label.visible, data.gap);
        compare(gap.width, 5);
        if (data.gap) {
            compare(label.font.pixelSize, 16);
            compare(label.font.weight, Font.Medium);
            compare(button.Accessible.name, data.label);
        } else {
            verify(button.contentItem.implicitWidth <= glyph.implicitWidth + 1);
        }
    }

    function test_hoverColour() {
        const button = createTemporaryObject(buttonComponent, testCase, { label: "Delete" });
        const glyph = findChild(button, "iconGlyph");
        compare(glyph.color, Theme.current.icon);
        mouseMove(button, button.width / 2, button.height / 2);
        tryVerify(() => button.isHovered);
        compare(glyph.color, Theme.current.iconActive);
        compare(findChild(button, "iconLabel").color, Theme.current.iconActive);
        mouseMove(testCase, 390, 190);
        tryVerify(() => !button.isHovered);
        compare(glyph.color, Theme.current.icon);
    }

    function test_iconSize() {
        const button = createTemporaryObject(buttonComponent, testCase, { iconSize: 30 });
        compare(findChild(button, "iconGlyph").font.pixelSize, 30);
    }

    function test_activation_data() {
        return [
            { tag: "tap", key: 0 },
            { tag: "space", key: Qt.Key_Space },
            { tag: "enter", key: Qt.Key_Return }
        ];
    }

    function test_activation(data) {
        const button = createTemporaryObject(buttonComponent, testCase,
                                             { tapAction: () => testCase.taps++, accessibleName: "Delete" });
        if (data.key === 0) {
            mouseClick(button);
        } else {
            button.forceActiveFocus(Qt.TabFocusReason);
            verify(button.visualFocus);
            keyClick(data.key);
        }
        compare(taps, 1);
        compare(button.Accessible.name, "Delete");
    }
}
