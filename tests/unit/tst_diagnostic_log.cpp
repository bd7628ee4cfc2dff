// The diagnostic log frames each entry, one frame line per message line.

#include "domain/system/DiagnosticLog.h"

#include <QTest>

// Checks the text that frameLogEntry returns without printing it, then checks that the
// lcDiagnostic category follows the NDEBUG setting this test is compiled with.
class DiagnosticLogTest : public QObject
{
    Q_OBJECT
private slots:
    void framesEveryLine()
    {
        const QStringList lines = tovira::system::frameLogEntry(QStringLiteral("Request error: 404\n{\"message\":\"x\"}"))
                                      .split(QLatin1Char('\n'));
        // Two message lines give four: a top border, one framed line each and a bottom border.
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].startsWith(QChar(0x250C)));
        QCOMPARE(lines[1], QStringLiteral("\u2502 Request error: 404"));
        QCOMPARE(lines[2], QStringLiteral("\u2502 {\"message\":\"x\"}"));
        QVERIFY(lines[3].startsWith(QChar(0x2514)));
    }

    void printsOnlyInDevelopmentBuilds()
    {
#ifdef NDEBUG
        QVERIFY(!tovira::system::lcDiagnostic().isDebugEnabled());
#else
        QVERIFY(tovira::system::lcDiagnostic().isDebugEnabled());
        // The expectation must be registered before the call: ignoreMessage swallows the next
        // matching debug message, and the test fails if none arrives.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("hello")));
        tovira::system::logDiagnostic(QStringLiteral("hello"));
#endif
    }
};

QTEST_GUILESS_MAIN(DiagnosticLogTest)
#include "tst_diagnostic_log.moc"
