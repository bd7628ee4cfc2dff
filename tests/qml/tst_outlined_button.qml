import QtQuick
import QtTest
import Tovira

// The outlined button's hover and loading rules.
TestCase {
    id: testCase
    name: "ToviraOutlinedButton"
    width: 600
    height: 300
    when: windowShown
    visible: true

    property int presses: 0

    Component {
        id: buttonComponent

        ToviraOutlinedButton {
            x: 50
            y: 50
            label: "Import"
        }
    }

    function init() {
        presses = 0;
        mouseMove(testCase, 590, 290);
    }

    function test_hoverTurnsToTheActiveColours_data() {
        return [
            { tag: "with action", action: true },
            { tag: "without action: still hovers", action: false }
        ];
    }

    function test_hoverTurnsToTheActiveColours(data) {
        const button = createTemporaryObject(buttonComponent, testCase,
                                             data.action ? { pressAction: () => testCase.presses++ } : {});
        const background = findChild(button, "outlinedBackground");
        const label = findChild(button, "outlinedLabel");
        compare(background.color, Theme.current.surface);
        compare(label.color, Theme.current.secondaryText);
        compare(background.border.color, Theme.current.iconActive);
        mouseMove(button, button.width / 2, button.height / 2);
        tryVerify(() => button.isHovered);
        compare(background.color, Theme.current.iconActive);
        compare(label.color, Theme.current.primaryText);
        mouseMove(testCase, 590, 290);
        tryVerify(() => !button.isHovered);
        mouseClick(button);
        compare(presses, data.action ? 1 : 0);
    }

    function test_loadingShowsOnlyTheSpinnerAndIgnoresPressAndHover() {
        const button = createTemporaryObject(buttonComponent, testCase,
                                             { pressAction: () => testCase.presses++, isLoading: true });
        const content = findChild(button, "outlinedContent");
        const spinner = findChild(button, "outlinedSpinner");
        compare(content.opacity, 0);
        verify(content.width > 0, "the content keeps its space");
        verify(spinner.visible);
        compare(spinner.width, 10);
        compare(spinner.color, Theme.current.iconActive);
        mouseMove(button, button.width / 2, button.height / 2);
        wait(50);
        verify(!button.isHovered);
        mouseClick(button);
        compare(presses, 0);
    }

    function test_loadingEndsAndPressWorksAgain() {
        const button = createTemporaryObject(buttonComponent, testCase,
                                             { pressAction: () => testCase.presses++, isLoading: true });
        button.isLoading = false;
        compare(findChild(button, "outlinedContent").opacity, 1);
        verify(!findChild(button, "outlinedSpinner").visible);
        mouseClick(button);
        compare(presses, 1);
    }
}
