#pragma once

#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QString>
#include <QTemporaryDir>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

// A file with these bytes in the test's folder; its path.
inline QString writeTestFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile out(path);
    if (out.open(QIODevice::WriteOnly))
        out.write(bytes);
    return path;
}

// Types at the end of the document, in bold when asked, as a user writing in the editor does.
inline void typeAtEnd(QTextDocument *document, const QString &text, bool bold = false)
{
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    cursor.insertText(text, format);
}
