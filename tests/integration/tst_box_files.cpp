// Unexpected files where the box lives: a directory where emails.box should be, a
// read-only directory, a zero-length lock file left by a crash, a second process holding the lock,
// and a few more odd shapes. Each gives a clear error or a sound open, never a crash, never a
// truncated good file.
//
// Read-only cases run in a child process (this program with --open) that drops to the user "nobody"
// when the test runs as root, since root writes anywhere.

#include "BoxTestSupport.h"

#include "store/FrameCodec.h"
#include "store/TypeRegistry.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace boxtest;

namespace {

QStringList idsOf(const QList<EmailPtr> &emails)
{
    QStringList ids;
    for (const EmailPtr &email : emails)
        ids << email->id;
    return ids;
}

QByteArray frameBytes(const QString &key, const EmailPtr &email)
{
    QByteArray out;
    const BoxValue value = BoxValue::record(email);
    tovira::store::appendFrame(out, BoxKey(key), &value, tovira::store::TypeRegistry::mailRecords());
    return out;
}

// Two good frames and a torn third: a file that an opening would repair by truncation.
QByteArray goodFileWithTornTail()
{
    return frameBytes(QStringLiteral("a"), makeEmail(QStringLiteral("a"))) + frameBytes(QStringLiteral("b"), makeEmail(QStringLiteral("b")))
        + frameBytes(QStringLiteral("c"), makeEmail(QStringLiteral("c"))).left(30);
}

// --open DIR [nobody]: try to open the box, print "opened N" or "error: TEXT".
// --hold DIR: open the box, print "holding", and keep it open until killed.
int runChild(int argc, char **argv)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const QByteArray mode = argv[1];
    if (argc >= 4 && QByteArray(argv[3]) == "nobody" && ::geteuid() == 0) {
        const passwd *nobody = ::getpwnam("nobody");
        if (!nobody || ::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) {
            std::printf("error: cannot become nobody\n");
            return 5;
        }
    }
    QCoreApplication app(argc, argv);
    const QString directory = QString::fromLocal8Bit(argv[2]);
    try {
        auto box = openBox(mailStore(directory));
        if (mode == "--hold") {
            std::printf("holding\n");
            std::fflush(stdout);
            for (;;)
                ::pause();
        }
        std::printf("opened %lld\n", qlonglong(box->size()));
    } catch (const BoxError &error) {
        std::printf("error: %s\n", qPrintable(error.message()));
    }
    return 0;
}

QString openInChild(const QString &directory, bool asNobody)
{
    QProcess child;
    QStringList arguments{QStringLiteral("--open"), directory};
    if (asNobody)
        arguments << QStringLiteral("nobody");
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(20000))
        return QStringLiteral("<timeout>");
    if (child.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("<crashed> ") + QString::fromLocal8Bit(child.readAllStandardError());
    return QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
}

} // namespace

class TestBoxFiles : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString dir() const { return m_dir->path(); }
    QString path(const char *name) const { return dir() + QLatin1Char('/') + QLatin1String(name); }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        ::chmod(QFile::encodeName(dir()).constData(), 0755);
    }
    void cleanup()
    {
        ::chmod(QFile::encodeName(dir()).constData(), 0755);
        m_dir.reset();
    }

    void directoryWhereTheBoxShouldBe()
    {
        QVERIFY(QDir(dir()).mkdir(QStringLiteral("emails.box")));
        QCOMPARE(errorOf([&] { openBox(mailStore(dir())); }),
                 path("emails.box") + QStringLiteral(" is not a box file: it is not a regular file."));
        QVERIFY(QFileInfo(path("emails.box")).isDir());
        QVERIFY(!QFileInfo::exists(path("emails.lock")));
    }

    void fifoWhereTheBoxShouldBe()
    {
        QCOMPARE(::mkfifo(QFile::encodeName(path("emails.box")).constData(), 0644), 0);
        QCOMPARE(errorOf([&] { openBox(mailStore(dir())); }),
                 path("emails.box") + QStringLiteral(" is not a box file: it is not a regular file."));
    }

    void directoryWhereTheLockShouldBe()
    {
        writeAll(path("emails.box"), goodFileWithTornTail());
        QVERIFY(QDir(dir()).mkdir(QStringLiteral("emails.lock")));
        QCOMPARE(errorOf([&] { openBox(mailStore(dir())); }),
                 QStringLiteral("The lock file %1 is not a regular file.").arg(path("emails.lock")));
        QCOMPARE(readAll(path("emails.box")), goodFileWithTornTail());
    }

    void fifoWhereTheLockShouldBe()
    {
        // Refused at once: neither waited on for a reader nor written to.
        writeAll(path("emails.box"), goodFileWithTornTail());
        QCOMPARE(::mkfifo(QFile::encodeName(path("emails.lock")).constData(), 0644), 0);
        QCOMPARE(errorOf([&] { openBox(mailStore(dir())); }),
                 QStringLiteral("The lock file %1 is not a regular file.").arg(path("emails.lock")));
        QCOMPARE(readAll(path("emails.box")), goodFileWithTornTail());
    }

    void symbolicLinksAreNeverFollowed_data()
    {
        // A link named like one of the box's files, pointing at a file of this temporary directory
        // ("victim"), or at a name there that does not exist. Following it would lock, empty, repair
        // (truncate) or overwrite the file it points to.
        QTest::addColumn<QString>("link");
        QTest::addColumn<QByteArray>("victim");   // the target's content; null: no target
        QTest::addColumn<QByteArray>("box");      // emails.box's content; null: no box file
        QTest::addColumn<QString>("openError");   // empty: the box opens
        QTest::addColumn<QString>("compactError"); // when it opens: the compaction's error, if any
        const QByteArray precious = "precious words, not a box\n";
        const QByteArray none;
        const QString boxLink = QStringLiteral("%1/emails.box is not a box file: it is a symbolic link.");
        const QString lockLink = QStringLiteral("The lock file %1/emails.lock is a symbolic link; it must be a regular file.");
        const QString compactionLink =
            QStringLiteral("Could not compact box: %1/emails.boxc is a symbolic link; only a regular file may have that name.");
        QTest::newRow("lock to a file") << "emails.lock" << precious << goodFileWithTornTail() << lockLink << QString();
        QTest::newRow("lock to nothing") << "emails.lock" << none << goodFileWithTornTail() << lockLink << QString();
        QTest::newRow("box to a file that is no box") << "emails.box" << precious << none << boxLink << QString();
        QTest::newRow("box to a box with a torn tail") << "emails.box" << goodFileWithTornTail() << none << boxLink << QString();
        QTest::newRow("box to nothing") << "emails.box" << none << none << boxLink << QString();
        QTest::newRow("compaction file, with a box") << "emails.boxc" << precious << goodFileWithTornTail() << QString() << compactionLink;
        QTest::newRow("compaction file, without a box") << "emails.boxc" << goodFileWithTornTail() << none << QString() << compactionLink;
    }

    void symbolicLinksAreNeverFollowed()
    {
        QFETCH(QString, link);
        QFETCH(QByteArray, victim);
        QFETCH(QByteArray, box);
        QFETCH(QString, openError);
        QFETCH(QString, compactError);
        const QString target = path("victim");
        if (!victim.isNull())
            writeAll(target, victim);
        if (!box.isNull())
            writeAll(path("emails.box"), box);
        QVERIFY(QFile::link(target, dir() + QLatin1Char('/') + link));

        MessageCapture messages(false);
        auto store = mailStore(dir());
        if (openError.isEmpty()) {
            auto opened = openBox(store);
            for (int i = 0; i < 3; ++i)
                runTask(opened->put(QStringLiteral("k"), BoxValue::record(makeEmail(QStringLiteral("k"), QStringLiteral("v%1").arg(i)))));
            QCOMPARE(errorOf([&] { runTask(opened->compact()); }), compactError.arg(dir()));
            // The box goes on working, and closes cleanly.
            runTask(opened->put(QStringLiteral("after"), BoxValue::record(makeEmail(QStringLiteral("after")))));
            runTask(opened->close());
            QCOMPARE(idsOf(openBox(mailStore(dir()))->emails()).size(), box.isNull() ? 2 : 4);
        } else {
            QCOMPARE(errorOf([&] { openBox(store); }), openError.arg(dir()));
            QVERIFY(!store->openedBox(QStringLiteral("emails")));
            if (!box.isNull())
                QCOMPARE(readAll(path("emails.box")), box);
            if (link != QLatin1String("emails.lock"))
                QVERIFY(!QFileInfo::exists(path("emails.lock"))); // the half-opened box let go of it
        }
        // The link is still there, and what it points to is as it was (or still absent).
        QVERIFY(QFileInfo(dir() + QLatin1Char('/') + link).isSymLink());
        if (victim.isNull())
            QVERIFY(!QFileInfo::exists(target));
        else
            QCOMPARE(readAll(target), victim);
    }

    void lockFileKnownByAnotherNameIsNotEmptied()
    {
        // A lock file that is a hard link to another file: locked, but not emptied, and on closing only
        // its own name goes.
        writeAll(path("other-name"), "keep me");
        QCOMPARE(::link(QFile::encodeName(path("other-name")).constData(), QFile::encodeName(path("emails.lock")).constData()), 0);
        auto box = openBox(mailStore(dir()));
        QCOMPARE(readAll(path("other-name")), QByteArray("keep me"));
        runTask(box->close());
        QVERIFY(!QFileInfo::exists(path("emails.lock")));
        QCOMPARE(readAll(path("other-name")), QByteArray("keep me"));
    }

    void lockFileReplacedWhileOpenIsLeftAlone()
    {
        auto box = openBox(mailStore(dir()));
        writeAll(path("replacement"), "someone else's");
        QCOMPARE(::rename(QFile::encodeName(path("replacement")).constData(), QFile::encodeName(path("emails.lock")).constData()), 0);
        runTask(box->close());
        QCOMPARE(readAll(path("emails.lock")), QByteArray("someone else's"));
    }

    void documentsPathIsAFile()
    {
        writeAll(path("file"), "x");
        QCOMPARE(errorOf([&] { openBox(mailStore(path("file") + QStringLiteral("/sub"))); }),
                 QStringLiteral("Could not create the directory %1/sub.").arg(path("file")));
    }

    void zeroLengthLockFileLeftByACrash()
    {
        writeAll(path("emails.box"), frameBytes(QStringLiteral("a"), makeEmail(QStringLiteral("a"))));
        writeAll(path("emails.lock"), QByteArray());
        auto box = openBox(mailStore(dir()));
        QCOMPARE(box->size(), 1);
        runTask(box->close());
        QVERIFY(!QFileInfo::exists(path("emails.lock")));
    }

    void staleLockFileWithContentIsEmptied()
    {
        writeAll(path("emails.lock"), "12345\n");
        auto box = openBox(mailStore(dir()));
        QCOMPARE(fileSize(path("emails.lock")), 0);
        runTask(box->close());
    }

    void secondProcessHoldingTheLock()
    {
        writeAll(path("emails.box"), frameBytes(QStringLiteral("a"), makeEmail(QStringLiteral("a"))));
        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold"), dir()});
        QVERIFY(holder.waitForStarted());
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += holder.readAllStandardOutput()).contains("holding") || holder.state() != QProcess::Running, 20000);
        QCOMPARE(holder.state(), QProcess::Running);

        // What the holder has must stay as it is: a torn tail it may be writing, a compaction file.
        writeAll(path("emails.box"), goodFileWithTornTail());
        writeAll(path("emails.boxc"), "compaction in progress");
        const QString locked = QStringLiteral("The box is already open in another process (%1 is locked).").arg(path("emails.lock"));
        QCOMPARE(errorOf([&] { openBox(mailStore(dir())); }), locked);
        QCOMPARE(openInChild(dir(), false), QStringLiteral("error: ") + locked);
        QCOMPARE(readAll(path("emails.box")), goodFileWithTornTail());
        QCOMPARE(readAll(path("emails.boxc")), QByteArray("compaction in progress"));
        QVERIFY(QFileInfo::exists(path("emails.lock")));

        // Once the holder is gone (killed: the lock ends with the process), the box opens.
        holder.kill();
        QVERIFY(holder.waitForFinished());
        QFile::remove(path("emails.boxc"));
        MessageCapture messages(false);
        QCOMPARE(openBox(mailStore(dir()))->size(), 2);
        QCOMPARE(messages.count(QStringLiteral("Recovering corrupted box.")), 1);
    }

    void sameProcessSecondStore()
    {
        auto box = openBox(mailStore(dir()));
        QVERIFY(errorOf([&] { openBox(mailStore(dir())); }).startsWith(QStringLiteral("The box is already open in another process")));
        QCOMPARE(box->size(), 0);
    }

    void readOnlyDirectory_data()
    {
        QTest::addColumn<bool>("lockFileExists");
        QTest::addColumn<bool>("boxWritable");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no lock file") << false << true << QStringLiteral("error: Could not open the lock file %1/emails.lock: Permission denied");
        QTest::newRow("read-only box file") << true << false << QStringLiteral("error: Could not open the box file %1/emails.box for writing: Permission denied");
    }

    void readOnlyDirectory()
    {
        QFETCH(bool, lockFileExists);
        QFETCH(bool, boxWritable);
        QFETCH(QString, expected);
        const bool root = ::geteuid() == 0;
        writeAll(path("emails.box"), goodFileWithTornTail());
        if (lockFileExists) {
            writeAll(path("emails.lock"), QByteArray());
            ::chmod(QFile::encodeName(path("emails.lock")).constData(), 0666);
        }
        ::chmod(QFile::encodeName(path("emails.box")).constData(), boxWritable && !root ? 0644 : (boxWritable ? 0666 : 0444));
        ::chmod(QFile::encodeName(dir()).constData(), 0555);
        QCOMPARE(openInChild(dir(), root), expected.arg(dir()));
        QCOMPARE(readAll(path("emails.box")), goodFileWithTornTail()); // never truncated
        QVERIFY(!QFileInfo::exists(path("emails.boxc")));
    }

    void readOnlyDirectoryWithWritableFilesOpensButCannotCompact()
    {
        // The files are writable, the directory is not: the box works, compaction (which needs a new
        // file beside it) fails with a clear error and loses nothing.
        const bool root = ::geteuid() == 0;
        writeAll(path("emails.box"), QByteArray());
        if (root) {
            // Root writes into any directory; in its place, something that is not a file stands
            // where the compaction file must be created.
            QVERIFY(QDir(dir()).mkdir(QStringLiteral("emails.boxc")));
        }
        auto box = openBox(mailStore(dir()));
        QVERIFY(QFileInfo(path("emails.boxc")).isDir() == root);
        for (int i = 0; i < 3; ++i)
            runTask(box->put(QStringLiteral("k"), BoxValue::record(makeEmail(QStringLiteral("k"), QStringLiteral("v%1").arg(i)))));
        if (!root)
            ::chmod(QFile::encodeName(dir()).constData(), 0555);
        const QByteArray before = readAll(path("emails.box"));
        const QString error = errorOf([&] { runTask(box->compact()); });
        QVERIFY2(error.startsWith(QStringLiteral("Could not compact box: ")), qPrintable(error));
        QCOMPARE(readAll(path("emails.box")), before);
        // Writes go on.
        runTask(box->put(QStringLiteral("after"), BoxValue::record(makeEmail(QStringLiteral("after")))));
        runTask(box->close());
        ::chmod(QFile::encodeName(dir()).constData(), 0755);
        if (root)
            QVERIFY(QDir(dir()).rmdir(QStringLiteral("emails.boxc")));
        auto reopened = openBox(mailStore(dir()));
        QCOMPARE(reopened->getEmail(QStringLiteral("k"))->subject(), QStringLiteral("v2"));
        QVERIFY(reopened->containsKey(QStringLiteral("after")));
    }

};

int main(int argc, char **argv)
{
    if (argc >= 3 && (QByteArray(argv[1]) == "--open" || QByteArray(argv[1]) == "--hold"))
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestBoxFiles test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_box_files.moc"
