// Texts from outside drawn next to our own: overrides dropped, isolates balanced, right-to-left text
// isolated, plain text untouched.

#include "utils/UntrustedText.h"

#include <QTest>

using tovira::utils::isolateUntrusted;

namespace {
const QString fsi = QStringLiteral("\u2068");
const QString pdi = QStringLiteral("\u2069");
} // namespace

class UntrustedTextTest : public QObject
{
    Q_OBJECT

private slots:
    void isolate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QStringLiteral("ana@example.org") << QStringLiteral("ana@example.org");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("accented latin") << QStringLiteral("Grüße, Zoë") << QStringLiteral("Grüße, Zoë");
        // The classic file-name spoof: shown as "png.exe" when the override is obeyed.
        QTest::newRow("right-to-left override") << QStringLiteral("\u202Eexe.gnp") << QStringLiteral("exe.gnp");
        QTest::newRow("every embedding and override")
            << QStringLiteral("a\u202Ab\u202Bc\u202Cd\u202De\u202E") << QStringLiteral("abcde");
        QTest::newRow("hebrew") << QStringLiteral("\u05E9\u05DC\u05D5\u05DD") << fsi + QStringLiteral("\u05E9\u05DC\u05D5\u05DD") + pdi;
        QTest::newRow("arabic with digits") << QStringLiteral("\u0645\u0631\u062D\u0628\u0627 42")
                                            << fsi + QStringLiteral("\u0645\u0631\u062D\u0628\u0627 42") + pdi;
        // A stray PDI would close our isolate early and let the rest spill into its neighbours.
        QTest::newRow("stray pop") << QStringLiteral("a\u2069\u05D0") << fsi + QStringLiteral("a\u05D0") + pdi;
        QTest::newRow("unclosed isolate") << QStringLiteral("\u2067abc") << fsi + QStringLiteral("\u2067abc") + pdi + pdi;
        QTest::newRow("balanced isolate kept") << QStringLiteral("x\u2066y\u2069z")
                                               << fsi + QStringLiteral("x\u2066y\u2069z") + pdi;
        // Right-to-left letters beyond the first plane (Adlam) count as well.
        QTest::newRow("astral right-to-left") << QStringLiteral("\U0001E900") << fsi + QStringLiteral("\U0001E900") + pdi;
    }

    void isolate()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(isolateUntrusted(text), shown);
        // Isolating twice changes nothing more than isolating once would show.
        const QString twice = isolateUntrusted(shown);
        QVERIFY(twice == shown || twice == fsi + shown + pdi);
    }
};

QTEST_GUILESS_MAIN(UntrustedTextTest)
#include "tst_untrusted_text.moc"
