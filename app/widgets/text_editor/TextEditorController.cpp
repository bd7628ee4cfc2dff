/*
 * Moves one message body between a private document and the documents of the attached views, and
 * turns toolbar commands into character formats. Reads and edits ask document() for their target
 * at the moment of the call, so they follow the views as these come and go. A command ends as a
 * merge into the selected range or as a pending format, which the change notification of the
 * active document later hands to the newly typed text. Cursor, selection and pending format
 * describe positions in one content, so attach, detach and clear reset them.
 */
#include "TextEditorController.h"

#include "domain/system/ServiceRegistry.h"

#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>

#include <algorithm>

namespace tovira::text_editor {

TextEditorController::TextEditorController(QObject *parent) : system::Service(parent)
{
    // A document reports its changes only once it has a layout; the views' documents have theirs.
    m_document.documentLayout();
    // Watched for the controller's whole life; the handlers stay silent while a view's document is
    // the active one.
    watch(&m_document);
}

TextEditorController::~TextEditorController() = default;

// Drops the views without copying their content; only detach does that. From here on document()
// falls back to m_document.
void TextEditorController::onClose()
{
    m_views.clear();
    m_pending.reset();
}

// Searches from the end, so the view attached last wins. Entries whose view is gone, or has no
// document, are passed over.
QTextDocument *TextEditorController::document() const
{
    for (qsizetype i = m_views.size() - 1; i >= 0; --i) {
        if (m_views[i] && m_views[i]->textDocument())
            return m_views[i]->textDocument();
    }
    return const_cast<QTextDocument *>(&m_document);
}

QString TextEditorController::plainText() const
{
    QString text;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        QString line = block.text();
        // A soft line break inside a paragraph is a line of its own; embedded objects have no text.
        line.replace(QChar::LineSeparator, QLatin1Char('\n'));
        // An embedded object stands in the block's text as one placeholder character, which would
        // otherwise show up in the plain text.
        line.remove(QChar::ObjectReplacementCharacter);
        text += line;
        text += QLatin1Char('\n');
    }
    return text;
}

void TextEditorController::insertPlainText(int position, const QString &text)
{
    QTextDocument *target = document();
    QTextCursor cursor(target);
    // characterCount() includes the final paragraph separator, so the last cursor position is one
    // less: for "abc" it is 4 - 1 = 3, and a request for position 10 inserts at 3.
    cursor.setPosition(std::clamp(position, 0, std::max(0, target->characterCount() - 1)));
    // The explicit empty format keeps the text from taking over the format at the cursor, bold for
    // example.
    cursor.insertText(text, QTextCharFormat());
}

void TextEditorController::clear()
{
    m_pending.reset();
    auto empty = [](QTextDocument &target) {
        QTextCursor cursor(&target);
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        // The one line left would otherwise hand its format to the next text typed.
        cursor.setBlockFormat(QTextBlockFormat());
        cursor.setBlockCharFormat(QTextCharFormat());
    };
    empty(*document());
    // With a view attached, m_document still holds an older copy. It is emptied too, or the old
    // text would come back if the view went away without detaching.
    if (document() != &m_document)
        empty(m_document);
    m_cursor = m_selectionStart = m_selectionEnd = 0;
    Q_EMIT formatChanged();
}

bool TextEditorController::isEmpty() const
{
    return document()->isEmpty();
}

void TextEditorController::copyContent(const QTextDocument &from, QTextDocument &to)
{
    // Filling a view is not an edit the user could undo.
    to.setUndoRedoEnabled(false);
    QTextCursor cursor(&to);
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    // Removing the text leaves one block that keeps its old formats, so both are reset before the
    // new content goes in.
    cursor.setBlockFormat(QTextBlockFormat());
    cursor.setBlockCharFormat(QTextCharFormat());
    if (!from.isEmpty() || from.blockCount() > 1)
        cursor.insertFragment(QTextDocumentFragment(&from));
    // Switching undo off has also emptied the undo stack, so the user's first undo cannot go back
    // past this fill.
    to.setUndoRedoEnabled(true);
}

// The content travels in two steps, active document to m_document and from there to the new view.
// The view is listed and watched only after it is filled, so the fill itself raises no signals
// here; contentChanged is emitted by hand at the end.
void TextEditorController::attach(QQuickTextDocument *view)
{
    if (!view || !view->textDocument())
        return;
    // A second attach of the same view does nothing; going on would connect its signals twice and
    // copy its content over itself.
    for (const auto &attached : std::as_const(m_views)) {
        if (attached == view)
            return;
    }
    QTextDocument *previous = document();
    if (previous != &m_document)
        copyContent(*previous, m_document);
    m_pending.reset();
    copyContent(m_document, *view->textDocument());
    m_views.append(QPointer<QQuickTextDocument>(view));
    watch(view->textDocument());
    // A view that goes away without detaching leaves the content it held behind; the others go on.
    connect(view, &QObject::destroyed, this, [this] {
        // Qt clears the QPointers to an object before it emits destroyed, so the dying view is
        // found here as a null entry.
        m_views.removeIf([](const QPointer<QQuickTextDocument> &attached) { return attached.isNull(); });
        Q_EMIT formatChanged();
    });
    m_cursor = m_selectionStart = m_selectionEnd = 0;
    Q_EMIT formatChanged();
    Q_EMIT contentChanged();
}

void TextEditorController::detach(QQuickTextDocument *view)
{
    if (!view)
        return;
    const qsizetype index = m_views.indexOf(QPointer<QQuickTextDocument>(view));
    if (index < 0)
        return;
    // Must be asked before the view leaves the list, since document() names another document
    // afterwards.
    const bool wasActive = document() == view->textDocument();
    if (wasActive && view->textDocument())
        copyContent(*view->textDocument(), m_document);
    if (view->textDocument())
        disconnect(view->textDocument(), nullptr, this, nullptr);
    disconnect(view, nullptr, this, nullptr);
    m_views.removeAt(index);
    m_pending.reset();
    // Only the active view's departure hands its content on. A background view that detaches
    // leaves the active text untouched.
    if (wasActive && document() != &m_document)
        copyContent(m_document, *document());
    m_cursor = m_selectionStart = m_selectionEnd = 0;
    Q_EMIT formatChanged();
}

// Both handlers compare their document with the active one when the signal arrives, not when they
// are connected, so a background view becomes audible as soon as it is the active one.
void TextEditorController::watch(QTextDocument *target)
{
    connect(target, &QTextDocument::contentsChange, this, [this, target](int position, int removed, int added) {
        if (target == document())
            onContentsChange(position, removed, added);
    });
    connect(target, &QTextDocument::contentsChanged, this, [this, target] {
        if (target == document())
            Q_EMIT contentChanged();
    });
}

void TextEditorController::onContentsChange(int position, int, int added)
{
    // Skips the notifications raised by the merge below, pure deletions, and text that arrives
    // anywhere but at the position of the command.
    if (m_applying || !m_pending || added <= 0 || position != m_pendingPosition)
        return;
    // The text typed at the cursor after a command made without a selection takes that command's
    // format. The document is not changed inside its own change notification: the format is merged
    // once the edit is over.
    const QTextCharFormat format = *m_pending;
    // Cleared before the merge is queued, so one command formats one insertion. Example: bold
    // pending at 5, "x" typed there gives position 5, added 1, and the range 5 to 6 turns bold.
    m_pending.reset();
    const int start = position;
    const int end = position + added;
    QPointer<QTextDocument> target = document();
    QMetaObject::invokeMethod(this, [this, target, format, start, end] {
        // By the time the queued call runs the view may have gone or another may be active, and
        // the positions mean nothing there.
        if (!target || target != document())
            return;
        m_applying = true;
        QTextCursor cursor(target);
        cursor.setPosition(std::min(start, target->characterCount() - 1));
        cursor.setPosition(std::min(end, target->characterCount() - 1), QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
        m_applying = false;
        Q_EMIT formatChanged();
    }, Qt::QueuedConnection);
}

void TextEditorController::setSelection(int cursorPosition, int selectionStart, int selectionEnd)
{
    const int last = std::max(0, document()->characterCount() - 1);
    cursorPosition = std::clamp(cursorPosition, 0, last);
    selectionStart = std::clamp(std::min(selectionStart, selectionEnd), 0, last);
    selectionEnd = std::clamp(std::max(selectionStart, selectionEnd), 0, last);
    // The pending format survives a repeated report of the same cursor, but not a move of the
    // cursor or a new selection.
    if (m_pending && (cursorPosition != m_pendingPosition || selectionStart != selectionEnd))
        m_pending.reset();
    m_cursor = cursorPosition;
    m_selectionStart = selectionStart;
    m_selectionEnd = selectionEnd;
    Q_EMIT formatChanged();
}

QTextCharFormat TextEditorController::formatAtCursor() const
{
    QTextCursor cursor(document());
    // Clamped again, because the text may have become shorter since the view last reported its
    // cursor.
    cursor.setPosition(std::clamp(m_cursor, 0, std::max(0, document()->characterCount() - 1)));
    QTextCharFormat format = cursor.charFormat();
    if (m_pending)
        format.merge(*m_pending);
    return format;
}

bool TextEditorController::attributeOn(Attribute attribute) const
{
    auto has = [attribute](const QTextCharFormat &format) {
        switch (attribute) {
        case Attribute::Bold:
            // Weights above bold count as bold too.
            return format.fontWeight() >= QFont::Bold;
        case Attribute::Italic:
            return format.fontItalic();
        case Attribute::Underline:
            return format.fontUnderline();
        }
        return false;
    };
    if (!hasSelection())
        return has(formatAtCursor());
    // On for a selection when every selected character carries it.
    const QTextDocument *target = document();
    for (QTextBlock block = target->findBlock(m_selectionStart); block.isValid() && block.position() < m_selectionEnd;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int start = fragment.position();
            const int end = start + fragment.length();
            // A fragment that merely touches the selection is skipped: for a selection from 3 to
            // 7, one covering 0 to 3 is ignored and one covering 2 to 5 is tested.
            if (end <= m_selectionStart || start >= m_selectionEnd)
                continue;
            if (!has(fragment.charFormat()))
                return false;
        }
    }
    return true;
}

bool TextEditorController::isBold() const
{
    return attributeOn(Attribute::Bold);
}

bool TextEditorController::isItalic() const
{
    return attributeOn(Attribute::Italic);
}

bool TextEditorController::isUnderline() const
{
    return attributeOn(Attribute::Underline);
}

QColor TextEditorController::background() const
{
    QTextCharFormat format;
    if (hasSelection()) {
        QTextCursor cursor(document());
        // charFormat() describes the character before the cursor, so the first selected character
        // is read from one position further: a selection starting at 4 is read at 5.
        cursor.setPosition(m_selectionStart + 1);
        format = cursor.charFormat();
    } else {
        format = formatAtCursor();
    }
    return format.hasProperty(QTextFormat::BackgroundBrush) ? format.background().color() : QColor();
}

void TextEditorController::applyFormat(const QTextCharFormat &format)
{
    if (!hasSelection()) {
        // Commands add up until text is typed: bold, then italic, leaves both pending.
        QTextCharFormat pending = m_pending.value_or(QTextCharFormat());
        pending.merge(format);
        m_pending = pending;
        m_pendingPosition = m_cursor;
        Q_EMIT formatChanged();
        return;
    }
    QTextCursor cursor(document());
    cursor.setPosition(m_selectionStart);
    cursor.setPosition(m_selectionEnd, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(format);
    Q_EMIT formatChanged();
}

void TextEditorController::toggle(Attribute attribute)
{
    // A selection that is only partly bold counts as off, so the first toggle makes all of it bold
    // and the second removes it.
    const bool on = !attributeOn(attribute);
    QTextCharFormat format;
    switch (attribute) {
    case Attribute::Bold:
        // "Off" is written as an explicit value, because a merge changes only the properties the
        // new format holds and cannot remove one.
        format.setFontWeight(on ? QFont::Bold : QFont::Normal);
        break;
    case Attribute::Italic:
        format.setFontItalic(on);
        break;
    case Attribute::Underline:
        format.setFontUnderline(on);
        break;
    }
    applyFormat(format);
}

void TextEditorController::toggleBold()
{
    toggle(Attribute::Bold);
}

void TextEditorController::toggleItalic()
{
    toggle(Attribute::Italic);
}

void TextEditorController::toggleUnderline()
{
    toggle(Attribute::Underline);
}

void TextEditorController::setBackground(const QColor &colour)
{
    if (!colour.isValid())
        return;
    QTextCharFormat format;
    format.setBackground(colour);
    applyFormat(format);
}

void TextEditorController::clearFormatting()
{
    if (!hasSelection()) {
        // The text typed next is plain.
        QTextCharFormat plain;
        // Each property is set outright; an empty format merged into the typed text would leave
        // the bold it inherits.
        plain.setFontWeight(QFont::Normal);
        plain.setFontItalic(false);
        plain.setFontUnderline(false);
        plain.setBackground(Qt::transparent);
        m_pending = plain;
        m_pendingPosition = m_cursor;
        Q_EMIT formatChanged();
        return;
    }
    QTextCursor cursor(document());
    cursor.setPosition(m_selectionStart);
    cursor.setPosition(m_selectionEnd, QTextCursor::KeepAnchor);
    // Replaces the format instead of merging, so properties outside the toolbar's commands are
    // dropped as well.
    cursor.setCharFormat(QTextCharFormat());
    Q_EMIT formatChanged();
}

} // namespace tovira::text_editor
