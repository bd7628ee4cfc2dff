// toviractl snap: the real tool, run as a user would, writes a picture of the route at the size asked,
// painted in the theme asked.

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class SnapTest : public QObject
{
    Q_OBJECT
private slots:
    void pictures_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QColor>("background"); // the page background slot of the theme
        QTest::newRow("login dark") << "/login" << "dark" << QSize(400, 600) << QColor(0x1D, 0x1B, 0x1B);
        QTest::newRow("login light") << "/login" << "light" << QSize(400, 600) << QColor(0xF9, 0xF9, 0xF9);
        QTest::newRow("emails dark") << "/emails" << "dark" << QSize(1400, 900) << QColor(0x1D, 0x1B, 0x1B);
        QTest::newRow("emails light") << "/emails" << "light" << QSize(1400, 900) << QColor(0xF9, 0xF9, 0xF9);
    }

    void pictures()
    {
        QFETCH(QString, route);
        QFETCH(QString, theme);
        QFETCH(QSize, size);
        QFETCH(QColor, background);
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("snap.png"));
        QProcess tool;
        tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tool.start(qEnvironmentVariable("TOVIRA_BUILD_ROOT") + QStringLiteral("/bin/toviractl"),
                   {QStringLiteral("snap"), QStringLiteral("--route"), route, QStringLiteral("--size"),
                    QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), QStringLiteral("--theme"), theme,
                    QStringLiteral("--settle"), QStringLiteral("400"), QStringLiteral("-o"), out});
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 0);
        const QImage image(out);
        QCOMPARE(image.size(), size);
        // A point away from the text shows the page background of the theme.
        QCOMPARE(image.pixelColor(size.width() / 2, size.height() - 20).rgb(), background.rgb());
    }

    void badArgumentsFail()
    {
        QProcess tool;
        tool.start(qEnvironmentVariable("TOVIRA_BUILD_ROOT") + QStringLiteral("/bin/toviractl"),
                   {QStringLiteral("snap"), QStringLiteral("--size"), QStringLiteral("nonsense")});
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 2);
    }
};

QTEST_GUILESS_MAIN(SnapTest)
#include "tst_snap.moc"
