// toviractl snap: the real tool, run as a user would, writes a picture of the route at the size asked,
// painted in the theme asked.

#include "DevBackend.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs toviractl snap with these arguments; the exit code, and the picture when it wrote one.
int snap(const QStringList &arguments, QImage *image = nullptr)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("snap.png"));
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(qEnvironmentVariable("TOVIRA_BUILD_ROOT") + QStringLiteral("/bin/toviractl"),
               QStringList{QStringLiteral("snap")} + arguments + QStringList{QStringLiteral("-o"), out});
    if (!tool.waitForFinished(90000))
        return -1;
    if (image)
        *image = QImage(out);
    return tool.exitCode();
}

// How many pixels of the rectangle differ between two pictures of the same size.
int differingPixels(const QImage &a, const QImage &b, const QRect &area)
{
    int differing = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2)
            differing += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    }
    return differing;
}

} // namespace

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

    // Signed in to the dev backend, the mailbox arrives and --open shows a message in the details
    // panel; without --open the panel stays on "No email selected".
    void signedInPictureWithAnOpenMessage()
    {
        DevBackend backend;
        const QString failure = backend.start({"--messages", "20", "--import-on-connect"});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QString id;
        for (const QJsonValue &value : backend.control("GET", "emails").toArray()) {
            const QJsonObject email = value.toObject();
            if (email.value("tags").toArray().contains(QJsonValue("INBOX")) && !email.value("attachments").toArray().isEmpty()) {
                id = email.value("_id").toString();
                break;
            }
        }
        QVERIFY(!id.isEmpty());

        const QStringList common{"--devserver", backend.base(), "--route", "/emails", "--size", "1400x900",
                                 "--theme", "light", "--settle", "3000"};
        QImage closed;
        QImage open;
        QCOMPARE(snap(common, &closed), 0);
        backend.control("POST", "reset"); // the mailbox comes once per run of the backend
        QCOMPARE(snap(common + QStringList{"--open", id}, &open), 0);
        QCOMPARE(open.size(), QSize(1400, 900));

        const QColor background(0xF9, 0xF9, 0xF9);
        const QRect list(330, 150, 340, 600);
        int listInk = 0;
        for (int y = list.top(); y <= list.bottom(); y += 2) {
            for (int x = list.left(); x <= list.right(); x += 2)
                listInk += open.pixelColor(x, y).rgb() != background.rgb() ? 1 : 0;
        }
        QVERIFY2(listInk > 1000, "the message list is drawn");
        QVERIFY2(differingPixels(closed, open, QRect(700, 60, 680, 800)) > 2000, "a message fills the details panel");
    }

    void noSessionFromTheBackendFails()
    {
        // Port 9 (discard) has no dev backend behind it on the loopback.
        QCOMPARE(snap({"--devserver", "http://127.0.0.1:9", "--route", "/emails", "--size", "800x600"}), 1);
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
