// Message body text: tags removed, blank-line runs collapsed, web addresses as links, and the rich
// text that shows them never interpreting the body as markup.

#include "FakePlatform.h"
#include "pages/email/details/AttachmentInfo.h"
#include "pages/email/details/EmailBodyText.h"

#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>

using namespace tovira::pages;

// Feeds texts and attachment names to static helpers and compares what comes back, mostly as table
// tests in which a slot runs once per row of its _data twin. A body passes through two steps:
// removeHtmlTagsAndExtraLineBreaks cleans the text, and buildRichTextWithLinks splits it into
// plain and link pieces. A piece's index in that list is the number in a "link:N" href, which
// openLink takes back together with the body. The metatype lets a QList of BodyPiece travel
// through a QTest column, which stores its values by meta-type.
Q_DECLARE_METATYPE(QList<tovira::pages::BodyPiece>)

class EmailBodyTest : public QObject
{
    Q_OBJECT
private slots:
    void cleaning_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("bold tags") << "a <b>bold</b> word" << "a bold word";
        QTest::newRow("address in angle brackets") << "Ann <ann@example.com> wrote" << "Ann  wrote";
        QTest::newRow("tag across lines") << "x<a\nhref='y'>z" << "xz";
        // Whatever stands between < and the next > goes, even in ordinary prose. The spaces on
        // both sides of the removed stretch stay, hence the two spaces in "if a  d".
        QTest::newRow("comparison loses the words between") << "if a < b and c > d" << "if a  d";
        QTest::newRow("lone less-than stays") << "a < b" << "a < b";
        // Three breaks with blanks between them shrink to two, and the blanks before "two" go with
        // the run. The single break two rows below keeps the spaces around it.
        QTest::newRow("three breaks with spaces") << "one\n \n  \n   two" << "one\n\ntwo";
        QTest::newRow("two breaks") << "one\n\ntwo" << "one\n\ntwo";
        QTest::newRow("single break kept") << "one \n two" << "one \n two";
        QTest::newRow("windows blank lines") << "one\r\n\r\n\r\ntwo" << "one\n\ntwo";
        // A \r\n pair has to count as one break. Counted as two, this text would come back with a
        // blank line after "one" and "two".
        QTest::newRow("windows line ends") << "one\r\ntwo\r\nthree" << "one\ntwo\nthree";
        QTest::newRow("lone carriage returns") << "one\rtwo\r\rthree" << "one\ntwo\n\nthree";
        QTest::newRow("mixed line ends") << "a\r\nb\nc\rd" << "a\nb\nc\nd";
        QTest::newRow("empty") << "" << "";
    }

    void cleaning()
    {
        QFETCH(QString, text);
        QFETCH(QString, cleaned);
        QCOMPARE(EmailBodyText::removeHtmlTagsAndExtraLineBreaks(text), cleaned);
    }

    void links_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<BodyPiece>>("pieces");
        QTest::newRow("no link") << "just words" << QList<BodyPiece>{{"just words", false}};
        QTest::newRow("only a link") << "https://a.example/x" << QList<BodyPiece>{{"https://a.example/x", true}};
        // A link runs up to the next white space, so the comma after /p belongs to it while the
        // space after the comma opens the next plain piece.
        QTest::newRow("two links between words")
            << "see http://a.example and www.b.example/p, then go"
            << QList<BodyPiece>{{"see ", false}, {"http://a.example", true}, {" and ", false},
                                {"www.b.example/p,", true}, {" then go", false}};
        QTest::newRow("capital letters") << "HTTPS://A.EXAMPLE WWW.B.EXAMPLE"
                                         << QList<BodyPiece>{{"HTTPS://A.EXAMPLE", true}, {" ", false}, {"WWW.B.EXAMPLE", true}};
        QTest::newRow("punctuation joins the link") << "(at http://a.example)."
                                                    << QList<BodyPiece>{{"(at ", false}, {"http://a.example).", true}};
        QTest::newRow("ftp is not a link") << "ftp://a.example" << QList<BodyPiece>{{"ftp://a.example", false}};
        // An empty text gives an empty list, not a list with one empty piece.
        QTest::newRow("empty") << "" << QList<BodyPiece>{};
    }

    void links()
    {
        QFETCH(QString, text);
        QFETCH(QList<BodyPiece>, pieces);
        QCOMPARE(EmailBodyText::buildRichTextWithLinks(text), pieces);
    }

    void richTextEscapesPlainPieces()
    {
        // The text holds a markup tag that is already escaped. Its & is escaped once more, so &lt;
        // becomes &amp;lt; and the reader sees the characters as they were sent. The line break
        // becomes <br>, and the address is piece 1 because the text before it is piece 0.
        const QString html = EmailBodyFormatter::richBody(QStringLiteral("a &lt;img src=x&gt; & \"q\"\nwww.x.example"),
                                                          QStringLiteral("#2196f3"));
        QVERIFY(!html.contains(QLatin1String("<img")));
        QVERIFY(html.contains(QLatin1String("&amp;lt;img")));
        QVERIFY(html.contains(QLatin1String("&amp; &quot;q&quot;<br>")));
        QVERIFY(html.contains(QLatin1String("<a href=\"link:1\"")));
    }

    void openingLinks_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("opened"); // "" when nothing may be opened
        // The number counts plain pieces too: "go " is 0, the address 1 and " now" 2.
        QTest::newRow("https") << "go https://a.example/x?y=1 now" << "link:1" << "https://a.example/x?y=1";
        QTest::newRow("www gets http") << "www.b.example" << "link:0" << "http://www.b.example";
        QTest::newRow("plain piece") << "go https://a.example" << "link:0" << "";
        QTest::newRow("out of range") << "https://a.example" << "link:5" << "";
        // An href that is not of the "link:N" form opens nothing, even though the body does hold a
        // link.
        QTest::newRow("foreign href") << "https://a.example" << "file:///etc/passwd" << "";
        QTest::newRow("scheme only") << "http://" << "link:0" << "";
    }

    void openingLinks()
    {
        QFETCH(QString, body);
        QFETCH(QString, href);
        QFETCH(QString, opened);
        // openLink is handed no platform, yet the address it opens shows up in this fake, so the
        // fake has to exist before the call.
        FakePlatform platform;
        // The return value and the recorded addresses must agree: a refusal returns false and
        // leaves the recorder empty.
        QCOMPARE(EmailBodyFormatter::openLink(body, href), !opened.isEmpty());
        if (opened.isEmpty())
            QVERIFY(platform.urlOpener.opened.isEmpty());
        else
            QCOMPARE(platform.urlOpener.opened, QList<QUrl>{QUrl(opened)});
    }

    // A long body in blocks: every character once, in order, cut only where a line ends (the line
    // end goes with the cut) or, in a line far longer than a block, after a space; links never cut
    // and numbered as in the whole body.
    void bodyInBlocks_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("cutsAtLineEnds");
        QString lines;
        // 400 lines of 42 characters plus the number twice make 18,980 characters, far more than
        // one block holds.
        for (int i = 0; i < 400; ++i)
            lines += QStringLiteral("Line %1 with https://example.org/%1 and words\n").arg(i);
        QString oneLine;
        for (int i = 0; i < 600; ++i)
            oneLine += QStringLiteral("word%1 http://x.example/%1 ").arg(i);
        QTest::newRow("many lines with links") << lines << true;
        // Two breaks in a row survive the cleaning, so a cut can fall beside an empty line, where
        // a break is easily lost or doubled.
        QTest::newRow("blank lines at cuts") << QString(lines).replace(QStringLiteral("words\n"), QStringLiteral("words\n\n")) << true;
        QTest::newRow("one very long line") << oneLine << false;
        // With neither a space nor a line end to cut at, the word still has to be split: at most
        // 2,040 characters fit a chunk, so 9,000 need five or more.
        QTest::newRow("one unbroken word") << QString(9000, QLatin1Char('x')) << false;
        QTest::newRow("short") << "hello\nworld" << true;
        QTest::newRow("empty") << "" << true;
    }

    void bodyInBlocks()
    {
        QFETCH(QString, body);
        QFETCH(bool, cutsAtLineEnds);
        const QString cleaned = EmailBodyText::removeHtmlTagsAndExtraLineBreaks(body);
        const QList<BodyPiece> pieces = EmailBodyText::buildRichTextWithLinks(cleaned);
        const QStringList chunks = EmailBodyText::toRichChunks(pieces, QStringLiteral("#2196f3"), 500);
        // An empty body still gives a chunk, so a view has something to show.
        QVERIFY(!chunks.isEmpty());
        if (cleaned.size() > 2500)
            QVERIFY(chunks.size() > 3);

        QStringList plain;
        QStringList hrefs;
        static const QRegularExpression href(QStringLiteral("href=\"(link:\\d+)\""));
        for (const QString &chunk : chunks) {
            QVERIFY(chunk.startsWith(QLatin1String("<span style=\"white-space: pre-wrap\">")));
            QVERIFY(chunk.endsWith(QLatin1String("</span>")));
            for (auto it = href.globalMatch(chunk); it.hasNext();)
                hrefs << it.next().captured(1);
            QTextDocument document;
            // Parsing the chunk as rich text undoes the escapes and turns <br> back into a break,
            // so the comparison below is on what a reader sees.
            document.setHtml(chunk);
            const QString text = document.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n'));
            // 500 is a target, not a hard limit, since lines and links are kept whole where
            // possible. The ceiling checked here is 2,040 characters.
            QVERIFY2(text.size() <= 4 * 500 + 40, qPrintable(QString::number(text.size())));
            plain << text;
        }
        // A cut at a line end drops that break from both neighbours, so joining with "\n" restores
        // it. Cuts inside a long line drop nothing and are joined with nothing.
        QCOMPARE(plain.join(cutsAtLineEnds ? QStringLiteral("\n") : QString()), cleaned);

        QStringList expected;
        for (qsizetype i = 0; i < pieces.size(); ++i)
            if (pieces[i].isLink)
                expected << QStringLiteral("link:%1").arg(i);
        // Comparing the full sequence catches numbering that starts again in a later chunk, and
        // also a link split over two chunks, which would list its href twice.
        QCOMPARE(hrefs, expected);
    }

    void sizeText_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0.00 KB";
        QTest::newRow("500") << qint64(500) << "0.49 KB";
        // The unit changes where the megabyte figure first rounds to 1.00: 1,043,334 / 1,048,576
        // is 0.9950008, while one byte less is 0.9949999 and stays in KB.
        QTest::newRow("just below the switch") << qint64(1043333) << "1018.88 KB";
        QTest::newRow("at the switch") << qint64(1043334) << "1.00 MB";
        QTest::newRow("five million") << qint64(5000000) << "4.77 MB";
    }

    void sizeText()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(AttachmentInfo::sizeText(bytes), text);
    }

    void iconNames_data()
    {
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("name");
        QTest::newRow("docx") << "application/vnd.openxmlformats-officedocument.wordprocessingml.document" << "docx.svg";
        QTest::newRow("xlsx") << "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet" << "xlsx.svg";
        QTest::newRow("pptx") << "application/vnd.openxmlformats-officedocument.presentationml.presentation" << "pptx.svg";
        QTest::newRow("pdf") << "application/pdf" << "application_pdf.svg";
        // Every slash becomes an underscore, not just the first. The three office types above have
        // short names of their own instead.
        QTest::newRow("two slashes") << "x/y/z" << "x_y_z.svg";
    }

    void iconNames()
    {
        QFETCH(QString, mime);
        QFETCH(QString, name);
        QCOMPARE(AttachmentInfo::iconFileName(mime), name);
        QCOMPARE(AttachmentInfo::iconLabel(QStringLiteral("application/pdf")), QStringLiteral("pdf icon"));
    }

    // A type without a picture and a text that is no media type at all both end at the default
    // picture.
    void unknownPicturesFallBack()
    {
        QCOMPARE(AttachmentInfo::iconPath(QStringLiteral("application/x-nothing-like-this")),
                 QStringLiteral(":/assets/icons/file_extensions/default_file.svg"));
        QCOMPARE(AttachmentInfo::iconPath(QStringLiteral("../../.env")),
                 QStringLiteral(":/assets/icons/file_extensions/default_file.svg"));
    }

    // What counts is the part after the last separator, of either kind. A leading dot is kept, as
    // in ".bashrc", but a name that is empty or made of dots alone is replaced by "attachment".
    void safeFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << "report.pdf" << "report.pdf";
        QTest::newRow("parent dirs") << "../../.bashrc" << ".bashrc";
        QTest::newRow("absolute") << "/etc/passwd" << "passwd";
        QTest::newRow("windows separators") << "..\\..\\x.txt" << "x.txt";
        QTest::newRow("only dots") << ".." << "attachment";
        QTest::newRow("empty") << "" << "attachment";
    }

    void safeFileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(AttachmentInfo::safeFileName(name), safe);
    }
};

// QTextDocument lays out text with fonts, which needs a GUI application object, so the guiless
// main would not do here.
QTEST_MAIN(EmailBodyTest)
#include "tst_email_body.moc"
