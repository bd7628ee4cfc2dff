// Where the save dialog opens: the downloads folder when there is one, else the home folder, never
// the working directory that a dialog given a missing folder falls back to.

#include "QtFileDialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class FileDialogsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startDirectory_data()
    {
        QTest::addColumn<QString>("userDirs"); // the user-dirs.dirs line, empty for none
        QTest::addColumn<QStringList>("folders"); // made under HOME
        QTest::addColumn<QString>("expected"); // relative to HOME; "." is HOME itself
        QTest::newRow("~/Downloads exists") << QString() << QStringList{"Downloads"} << "Downloads";
        QTest::newRow("no ~/Downloads") << QString() << QStringList{} << ".";
        QTest::newRow("a configured downloads folder")
            << QStringLiteral("XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"") << QStringList{"Fetched", "Downloads"} << "Fetched";
        QTest::newRow("a configured folder that is missing")
            << QStringLiteral("XDG_DOWNLOAD_DIR=\"$HOME/Gone\"") << QStringList{} << ".";
        QTest::newRow("~/Downloads is a file") << QString() << QStringList{} << ".";
    }

    void startDirectory()
    {
        QFETCH(QString, userDirs);
        QFETCH(QStringList, folders);
        QFETCH(QString, expected);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QDir dir(home.path());
        for (const QString &folder : folders)
            QVERIFY(dir.mkpath(folder));
        if (QString::fromLatin1(QTest::currentDataTag()) == QLatin1String("~/Downloads is a file")) {
            QFile file(dir.filePath(QStringLiteral("Downloads")));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(dir.mkpath(QStringLiteral(".config")));
        if (!userDirs.isEmpty()) {
            QFile config(dir.filePath(QStringLiteral(".config/user-dirs.dirs")));
            QVERIFY(config.open(QIODevice::WriteOnly));
            config.write(userDirs.toUtf8() + '\n');
        }
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral(".config")).toLocal8Bit());
        // The working directory is somewhere else entirely.
        QTemporaryDir elsewhere;
        const QString before = QDir::currentPath();
        QDir::setCurrent(elsewhere.path());

        const QString start = QtFileDialogs::startDirectory();
        QDir::setCurrent(before);
        QCOMPARE(QDir(start).canonicalPath(), QDir(dir.filePath(expected)).canonicalPath());
    }
};

QTEST_GUILESS_MAIN(FileDialogsTest)
#include "tst_file_dialogs.moc"
