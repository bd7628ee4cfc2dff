import QtQuick
import QtTest
import Tovira
import ToviraTest

// The editor view: its five toolbar commands with their tooltips, the toggles shown pink while on
// at the cursor, the keys, the colour picker over a dimmed screen, and the top strip's pointer.
TestCase {
    id: testCase
    name: "TextEditor"
    width: 700
    height: 500
    when: windowShown
    visible: true

    Component {
        id: editorComponent
        TextEditor {
            width: 600
            height: 300
        }
    }

    function init() {
        MailFixture.reset();
    }

    function makeEditor() {
        const editor = createTemporaryObject(editorComponent, testCase);
        waitForRendering(editor);
        return editor;
    }

    function glyphColour(editor, name) {
        return findChild(findChild(editor, name), "formatGlyph").color;
    }

    function test_exactlyFiveCommands() {
        const editor = makeEditor();
        const toolbar = findChild(editor, "textEditorToolbar");
        const tips = [];
        const glyphs = [];
        for (let i = 0; i < toolbar.children.length; ++i) {
            const button = toolbar.children[i];
            if (button.objectName.endsWith("Button")) {
                tips.push(button.tip);
                glyphs.push(button.glyph.charCodeAt(0));
            }
        }
        compare(tips, ["Bold", "Italic", "Underline", "Background Color", "Clear formatting"]);
        compare(glyphs, [0xEB25, 0xEB26, 0xEB27, 0xE8DD, 0xE937]);
    }

    function test_togglesShowPinkWhileOn_data() {
        return [
            { tag: "bold", button: "boldButton", property: "bold", key: Qt.Key_B },
            { tag: "italic", button: "italicButton", property: "italic", key: Qt.Key_I },
            { tag: "underline", button: "underlineButton", property: "underline", key: Qt.Key_U }
        ];
    }

    function test_togglesShowPinkWhileOn(data) {
        const editor = makeEditor();
        const area = findChild(editor, "editorArea");
        area.forceActiveFocus();
        keyClick("a");
        keyClick("b");
        keySequence("ctrl+a");
        compare(glyphColour(editor, data.button), Theme.current.icon);
        mouseClick(findChild(editor, data.button));
        verify(TextEditorController[data.property]);
        compare(glyphColour(editor, data.button), Qt.color("#E91E63"));
        verify(area.activeFocus, "the toolbar leaves the focus in the text");
        // The key turns it off again.
        keyClick(data.key, Qt.ControlModifier);
        verify(!TextEditorController[data.property]);
        compare(glyphColour(editor, data.button), Theme.current.icon);
        compare(TextEditorController.plainText(), "ab\n");
    }

    function test_typingAfterAToggleAtTheCursor() {
        const editor = makeEditor();
        const area = findChild(editor, "editorArea");
        area.forceActiveFocus();
        keyClick("a");
        keyClick(Qt.Key_B, Qt.ControlModifier);
        verify(TextEditorController.bold);
        keyClick("b");
        keyClick("c");
        area.select(1, 3);
        tryVerify(() => TextEditorController.bold);
        area.select(0, 1);
        verify(!TextEditorController.bold);
    }

    function test_undoAndRedo() {
        const editor = makeEditor();
        const area = findChild(editor, "editorArea");
        area.forceActiveFocus();
        keyClick("x");
        keyClick("y");
        keySequence(StandardKey.Undo);
        compare(TextEditorController.plainText(), "\n");
        keySequence(StandardKey.Redo);
        compare(TextEditorController.plainText(), "xy\n");
    }

    function test_backgroundColourPicker() {
        const editor = makeEditor();
        const area = findChild(editor, "editorArea");
        area.forceActiveFocus();
        keyClick("h");
        keyClick("i");
        keySequence("ctrl+a");
        mouseClick(findChild(editor, "backgroundButton"));
        const picker = findChild(editor, "colorPicker");
        tryCompare(picker, "opened", true);
        verify(picker.modal);
                mouseClick(findChild(picker.contentItem, "colourSwatch0"));
        tryCompare(picker, "visible", false);
        compare(String(TextEditorController.background).toLowerCase(), picker.colours[0].toLowerCase());
        mouseClick(findChild(editor, "clearFormattingButton"));
        verify(!TextEditorController.background.valid || TextEditorController.background.a === 0);
    }

    function test_topStripTracksThePointerOnlyOutsideTheComposePanel_data() {
        return [
            { tag: "message view", compose: false, hover: true },
            { tag: "compose panel", compose: true, hover: false }
        ];
    }

    function test_topStripTracksThePointerOnlyOutsideTheComposePanel(data) {
        EmailService.setIsComposeSelected(data.compose);
        const editor = makeEditor();
        const strip = findChild(editor, "editorTopStrip");
        mouseMove(strip, strip.width / 2, 5);
        tryCompare(editor, "isResizeHover", data.hover);
        compare(findChild(editor, "editorStripPointer").cursorShape, data.hover ? Qt.SizeVerCursor : Qt.ArrowCursor);
        mouseMove(editor, editor.width / 2, 200);
        tryCompare(editor, "isResizeHover", false);
    }

    // Two editors share the text: the newer one shows it, and the older gets it back.
    function test_theDocumentOutlivesItsViews() {
        let editor = makeEditor();
        findChild(editor, "editorArea").forceActiveFocus();
        keyClick("k");
        editor.destroy();
        wait(0);
        compare(TextEditorController.plainText(), "k\n");
        editor = makeEditor();
        compare(findChild(editor, "editorArea").getText(0, 10), "k");
    }
}
