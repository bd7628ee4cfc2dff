// The shared rich-text document: its plain text (what goes out as a message body), inserting and
// clearing, the toolbar's commands and what they report at the cursor, and editor views attaching
// to and detaching from the one document.

#include "widgets/text_editor/TextEditorController.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

using tovira::text_editor::TextEditorController;

namespace {

struct Run
{
    QString text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

void fill(QTextDocument *document, const QList<Run> &runs)
{
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    for (const Run &run : runs) {
        QTextCharFormat format;
        format.setFontWeight(run.bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(run.italic);
        format.setFontUnderline(run.underline);
        cursor.insertText(run.text, format);
    }
}

} // namespace

class TextEditorTest : public QObject
{
    Q_OBJECT

    QQmlEngine m_engine;

    // A Qt Quick rich-text editing area, as the editor view holds one.
    std::unique_ptr<QQuickItem> makeView()
    {
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nTextEdit { textFormat: TextEdit.RichText }", QUrl());
        auto *item = qobject_cast<QQuickItem *>(component.create());
        if (!item)
            qWarning() << component.errors();
        return std::unique_ptr<QQuickItem>(item);
    }

    static QQuickTextDocument *documentOf(QQuickItem *view)
    {
        return view->property("textDocument").value<QQuickTextDocument *>();
    }

private slots:
    void plainText_data()
    {
        QTest::addColumn<QList<Run>>("runs");
        QTest::addColumn<QString>("plain");
        QTest::newRow("empty document: one empty line") << QList<Run>{} << "\n";
        QTest::newRow("one line") << QList<Run>{{"Hello"}} << "Hello\n";
        QTest::newRow("bold word, no mark-up") << QList<Run>{{"Say "}, {"hello", true}, {" now"}} << "Say hello now\n";
        QTest::newRow("every attribute") << QList<Run>{{"a", true, true, true}, {"b", false, true}, {"c", false, false, true}}
                                         << "abc\n";
        QTest::newRow("lines") << QList<Run>{{"one\ntwo"}, {"\n"}, {"four", true}} << "one\ntwo\nfour\n";
        QTest::newRow("an empty line") << QList<Run>{{"one\n\nthree"}} << "one\n\nthree\n";
        QTest::newRow("soft line break") << QList<Run>{{QStringLiteral("one") + QChar(QChar::LineSeparator) + "two"}}
                                         << "one\ntwo\n";
        QTest::newRow("mark-up characters stay text") << QList<Run>{{"<b>1 < 2 & 3</b>", true}} << "<b>1 < 2 & 3</b>\n";
        QTest::newRow("white space kept") << QList<Run>{{"  indented  \n\n"}} << "  indented  \n\n\n";
    }

    void plainText()
    {
        QFETCH(QList<Run>, runs);
        QFETCH(QString, plain);
        TextEditorController editor(nullptr);
        fill(editor.document(), runs);
        QCOMPARE(editor.plainText(), plain);
    }

    // Inserted text is unformatted, and goes before what the document held.
    void insertAtAPosition()
    {
        TextEditorController editor(nullptr);
        fill(editor.document(), {{"bold", true}});
        editor.insertPlainText(0, QStringLiteral("Forwarded\nbody "));
        QCOMPARE(editor.plainText(), QStringLiteral("Forwarded\nbody bold\n"));
        QTextCursor cursor(editor.document());
        cursor.setPosition(2);
        QCOMPARE(cursor.charFormat().fontWeight(), QFont::Normal);
        editor.insertPlainText(1000, QStringLiteral("!"));
        QCOMPARE(editor.plainText(), QStringLiteral("Forwarded\nbody bold!\n"));
    }

    // After a clear, nothing is left, not even the format of the last line.
    void clearEmptiesTheDocument()
    {
        TextEditorController editor(nullptr);
        fill(editor.document(), {{"one\n"}, {"two", true}});
        editor.clear();
        QCOMPARE(editor.plainText(), QStringLiteral("\n"));
        QVERIFY(editor.isEmpty());
        editor.setSelection(0, 0, 0);
        QVERIFY(!editor.isBold());
    }

    void togglesOnASelection_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("property");
        QTest::newRow("bold") << "toggleBold" << "bold";
        QTest::newRow("italic") << "toggleItalic" << "italic";
        QTest::newRow("underline") << "toggleUnderline" << "underline";
    }

    void togglesOnASelection()
    {
        QFETCH(QString, command);
        QFETCH(QString, property);
        TextEditorController editor(nullptr);
        fill(editor.document(), {{"Hello world"}});
        editor.setSelection(5, 0, 5);
        QVERIFY(!editor.property(qPrintable(property)).toBool());
        QMetaObject::invokeMethod(&editor, qPrintable(command));
        QVERIFY(editor.property(qPrintable(property)).toBool());
        // The rest of the line is untouched.
        editor.setSelection(11, 6, 11);
        QVERIFY(!editor.property(qPrintable(property)).toBool());
        // A selection that is partly on turns on; once all on, the toggle turns it off.
        editor.setSelection(11, 0, 11);
        QVERIFY(!editor.property(qPrintable(property)).toBool());
        QMetaObject::invokeMethod(&editor, qPrintable(command));
        QVERIFY(editor.property(qPrintable(property)).toBool());
        QMetaObject::invokeMethod(&editor, qPrintable(command));
        QVERIFY(!editor.property(qPrintable(property)).toBool());
        QCOMPARE(editor.plainText(), QStringLiteral("Hello world\n"));
    }

    // With no selection, a toggle applies to what is typed next at the cursor.
    void aToggleAtTheCursorFormatsWhatIsTypedNext()
    {
        TextEditorController editor(nullptr);
        fill(editor.document(), {{"plain "}});
        editor.setSelection(6, 6, 6);
        editor.toggleBold();
        QVERIFY(editor.isBold());
        QTextCursor typing(editor.document());
        typing.setPosition(6);
        typing.insertText(QStringLiteral("loud"));
        QTRY_VERIFY([&] {
            QTextCursor probe(editor.document());
            probe.setPosition(8);
            return probe.charFormat().fontWeight() == QFont::Bold;
        }());
        editor.setSelection(10, 10, 10);
        QVERIFY(editor.isBold());
        editor.setSelection(3, 3, 3);
        QVERIFY(!editor.isBold());
        // Moving away drops a toggle that nothing was typed with.
        editor.setSelection(10, 10, 10);
        editor.toggleItalic();
        editor.setSelection(2, 2, 2);
        editor.setSelection(10, 10, 10);
        QVERIFY(!editor.isItalic());
    }

    void backgroundAndClearFormatting()
    {
        TextEditorController editor(nullptr);
        fill(editor.document(), {{"mark", true, true, true}, {" rest"}});
        editor.setSelection(4, 0, 4);
        editor.setBackground(QColor(QStringLiteral("#FFF59D")));
        QCOMPARE(editor.background(), QColor(QStringLiteral("#FFF59D")));
        editor.setSelection(9, 5, 9);
        QVERIFY(!editor.background().isValid());
        editor.setSelection(4, 0, 4);
        editor.clearFormatting();
        QVERIFY(!editor.isBold());
        QVERIFY(!editor.isItalic());
        QVERIFY(!editor.isUnderline());
        QVERIFY(!editor.background().isValid());
        QCOMPARE(editor.plainText(), QStringLiteral("mark rest\n"));
    }

    // ---- views ----

    // A view gets the document's content with its formats; what is written in it comes back when it
    // goes, and the operations work on it while it is there.
    void aViewEditsTheOneDocument()
    {
        TextEditorController editor(nullptr);
        fill(editor.document(), {{"Kept "}, {"bold", true}});
        auto view = makeView();
        QVERIFY(view);
        editor.attach(documentOf(view.get()));
        QCOMPARE(editor.document(), documentOf(view.get())->textDocument());
        QCOMPARE(view->property("text").toString().contains(QStringLiteral("bold")), true);
        QTextCursor probe(documentOf(view.get())->textDocument());
        probe.setPosition(7);
        QCOMPARE(probe.charFormat().fontWeight(), QFont::Bold);
        // Filling the view is not something to undo.
        QVERIFY(!documentOf(view.get())->textDocument()->isUndoAvailable());

        fill(editor.document(), {{" and more"}});
        editor.insertPlainText(0, QStringLiteral("> "));
        QCOMPARE(editor.plainText(), QStringLiteral("> Kept bold and more\n"));
        editor.detach(documentOf(view.get()));
        view.reset();
        QCOMPARE(editor.plainText(), QStringLiteral("> Kept bold and more\n"));
        editor.clear();
        QCOMPARE(editor.plainText(), QStringLiteral("\n"));
    }

    // Two places show the editor (the compose form and the quick reply): the newer one edits, and the
    // older one gets the text back when the newer one goes.
    void twoViewsShareTheText()
    {
        TextEditorController editor(nullptr);
        auto first = makeView();
        auto second = makeView();
        editor.attach(documentOf(first.get()));
        fill(editor.document(), {{"from the first"}});
        editor.attach(documentOf(second.get()));
        QCOMPARE(editor.document(), documentOf(second.get())->textDocument());
        QCOMPARE(editor.plainText(), QStringLiteral("from the first\n"));
        fill(editor.document(), {{", then the second"}});
        editor.detach(documentOf(second.get()));
        QCOMPARE(editor.document(), documentOf(first.get())->textDocument());
        QCOMPARE(editor.plainText(), QStringLiteral("from the first, then the second\n"));
        // Clearing while a view is attached empties it and the kept document alike.
        editor.clear();
        editor.detach(documentOf(first.get()));
        QCOMPARE(editor.plainText(), QStringLiteral("\n"));
    }

    void aViewDestroyedWithoutDetachingIsDropped()
    {
        TextEditorController editor(nullptr);
        fill(editor.document(), {{"before"}});
        auto view = makeView();
        editor.attach(documentOf(view.get()));
        view.reset();
        QCOMPARE(editor.plainText(), QStringLiteral("before\n"));
        editor.insertPlainText(0, QStringLiteral("still works: "));
        QCOMPARE(editor.plainText(), QStringLiteral("still works: before\n"));
    }
};

QTEST_MAIN(TextEditorTest)
#include "tst_text_editor.moc"
