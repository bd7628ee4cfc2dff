import QtQuick
import Tovira

// A line of a message row whose text comes from a stranger (a sender, a subject, a preview), with the
// searched words marked. Unmarked, the text is plain. Marked, it is styled text built only from
// escaped pieces and our own marks. The text and its format change in an order that never lets the
// stranger's text be read as markup, not even between two updates: the escaped markup goes in before
// styled text is switched on, and plain text is switched on before the raw text comes back.
Text {
    id: line

    // The text as it came.
    property string source: ""
    // Shown when `source` is empty.
    property string emptyText: ""
    // Whether `source` is isolated from its neighbours (see UntrustedText).
    property bool isolate: true
    // The folded words to mark (see MailSearch).
    property var markWords: []
    readonly property color markColor: Theme.current.iconActive

    // Reads the properties themselves, not bindings derived from them, which may not have caught up
    // when one of the handlers below runs.
    function show() {
        const shown = line.isolate ? UntrustedText.isolate(line.source) : line.source;
        if (line.markWords.length > 0 && line.source.length > 0) {
            line.text = SearchMarkup.mark(shown, line.markWords, line.markColor);
            line.textFormat = Text.StyledText;
        } else {
            line.textFormat = Text.PlainText;
            line.text = line.source.length > 0 ? shown : line.emptyText;
        }
    }

    textFormat: Text.PlainText
    onSourceChanged: show()
    onEmptyTextChanged: show()
    onIsolateChanged: show()
    onMarkWordsChanged: show()
    onMarkColorChanged: show()
    Component.onCompleted: show()
}
