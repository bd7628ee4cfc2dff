#pragma once

#include "domain/system/QmlSingleton.h"
#include "domain/system/Service.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickTextDocument>
#include <QTextCharFormat>
#include <QTextDocument>

#include <optional>

namespace tovira::text_editor {

// The one rich-text document of the run, shared by every place a message body is written (the
// compose form and the quick reply of the message view), with the five formatting commands of the
// editor's toolbar.
//
// A Qt Quick TextEdit owns its own QTextDocument, so the controller keeps the canonical document
// itself and lends its content to the editor views: a view attaches when it is created (its document
// is filled from the controller's) and from then on every operation works on that view's document;
// when the view detaches, its content is copied back. Several views may be attached at once; the one
// attached last is the active one, and the others get the content again when it detaches.
//
// The formatting commands act on the selection the active view reports through setSelection. With
// no text selected, a toggle applies to the text typed next at the cursor, as word processors do.
class TextEditorController : public system::Service, public system::RegisteredSingleton<TextEditorController>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Whether the attribute is on at the cursor: for a selection, on every selected character.
    Q_PROPERTY(bool bold READ isBold NOTIFY formatChanged)
    Q_PROPERTY(bool italic READ isItalic NOTIFY formatChanged)
    Q_PROPERTY(bool underline READ isUnderline NOTIFY formatChanged)
    // The background colour at the cursor, or an invalid colour when there is none.
    Q_PROPERTY(QColor background READ background NOTIFY formatChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY contentChanged)

public:
    // No default argument: Qt 6.4 builds a QML singleton with its default constructor when it has
    // one, which would give views an editor of their own instead of the registered one.
    explicit TextEditorController(QObject *parent);
    ~TextEditorController() override;

    void onClose() override;

    // The document operations work on: the active view's, or the controller's own while no view is
    // attached.
    QTextDocument *document() const;

    // The text of every line, each followed by a line break, without any formatting. An empty
    // document is one empty line: "\n".
    Q_INVOKABLE QString plainText() const;
    // Inserts unformatted text at a position of the document (clamped to the document).
    Q_INVOKABLE void insertPlainText(int position, const QString &text);
    // Replaces the document by an empty one.
    Q_INVOKABLE void clear();
    bool isEmpty() const;

    // Editor views.
    Q_INVOKABLE void attach(QQuickTextDocument *view);
    Q_INVOKABLE void detach(QQuickTextDocument *view);
    // The active view's cursor and selection (positions in the document).
    Q_INVOKABLE void setSelection(int cursorPosition, int selectionStart, int selectionEnd);

    // The toolbar's commands.
    Q_INVOKABLE void toggleBold();
    Q_INVOKABLE void toggleItalic();
    Q_INVOKABLE void toggleUnderline();
    Q_INVOKABLE void setBackground(const QColor &colour);
    Q_INVOKABLE void clearFormatting();

    bool isBold() const;
    bool isItalic() const;
    bool isUnderline() const;
    QColor background() const;

Q_SIGNALS:
    void formatChanged();
    void contentChanged();

private:
    enum class Attribute { Bold, Italic, Underline };

    bool hasSelection() const { return m_selectionStart != m_selectionEnd; }
    bool attributeOn(Attribute attribute) const;
    void toggle(Attribute attribute);
    // Applies `format` to the selection, or keeps it for the text typed next at the cursor.
    void applyFormat(const QTextCharFormat &format);
    // The format the character before the cursor carries, with the pending one over it.
    QTextCharFormat formatAtCursor() const;
    void watch(QTextDocument *document);
    void onContentsChange(int position, int removed, int added);
    static void copyContent(const QTextDocument &from, QTextDocument &to);

    QTextDocument m_document;
    QList<QPointer<QQuickTextDocument>> m_views;
    int m_cursor = 0;
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
    // Set by a command made with no selection: merged into the next text typed at that position.
    std::optional<QTextCharFormat> m_pending;
    int m_pendingPosition = -1;
    bool m_applying = false;
};

} // namespace tovira::text_editor
