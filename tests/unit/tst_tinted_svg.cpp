// The tinted vector image: every drawn pixel takes the tint and keeps its coverage; untinted it is
// drawn as it is. The word-mark asset is the fixture: black letters on a clear ground.

#include "widgets/TintedSvg.h"

#include <QGuiApplication>
#include <QTest>

using tovira::widgets::TintedSvg;

class TintedSvgTest : public QObject
{
    Q_OBJECT
private slots:
    void tintTakesEveryDrawnPixel_data()
    {
        QTest::addColumn<QColor>("tint");
        QTest::newRow("white (dark theme)") << QColor(Qt::white);
        QTest::newRow("black (light theme)") << QColor(Qt::black);
        QTest::newRow("brand") << QColor(0xFF, 0x1C, 0x60);
    }

    void tintTakesEveryDrawnPixel()
    {
        QFETCH(QColor, tint);
        TintedSvg image;
        image.setSource(QStringLiteral(":/assets/images/tovira_text_bold.svg"));
        QVERIFY(image.isValid());
        image.setTint(tint);
        const QImage drawn = image.render(QSize(100, 60)).convertToFormat(QImage::Format_ARGB32);
        int covered = 0;
        int partial = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor pixel = drawn.pixelColor(x, y);
                if (pixel.alpha() == 0)
                    continue;
                if (pixel.alpha() == 255) {
                    ++covered;
                    QCOMPARE(pixel.rgb(), tint.rgb());
                } else {
                    ++partial; // anti-aliased edges keep their coverage
                }
            }
        }
        QVERIFY(covered > 50);
        QVERIFY(partial > 0);
    }

    void fitsAndCentres()
    {
        TintedSvg image;
        image.setSource(QStringLiteral(":/assets/images/tovira_logo.svg"));
        // A square logo in a wide box: the sides stay clear, the middle is drawn.
        const QImage drawn = image.render(QSize(120, 40)).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(drawn.pixelColor(5, 20).alpha(), 0);
        QCOMPARE(drawn.pixelColor(114, 20).alpha(), 0);
        QCOMPARE(drawn.pixelColor(60, 20).alpha(), 255);
    }

    void missingAssetDrawsNothing()
    {
        TintedSvg image;
        image.setSource(QStringLiteral(":/assets/images/nothing.svg"));
        QVERIFY(!image.isValid());
        const QImage drawn = image.render(QSize(10, 10));
        QCOMPARE(drawn.pixelColor(5, 5).alpha(), 0);
    }
};

QTEST_MAIN(TintedSvgTest)

#include "tst_tinted_svg.moc"
