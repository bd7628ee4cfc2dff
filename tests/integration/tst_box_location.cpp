// Where the local mail store lives: the program's data directory, with a box an earlier version left
// in the documents directory moved over once, whole, before the store opens. Real files in temporary
// folders; the last cases run toviractl as its own program with a temporary HOME.

#include "BoxTestSupport.h"

#include "FakePlatform.h"
#include "domain/system/BoxRelocation.h"
#include "domain/system/DotEnv.h"
#include "domain/system/RenameNoReplace.h"
#include "store/HiveService.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <cstdio>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace boxtest;
using tovira::system::BoxRelocation;
using tovira::system::HiveService;
using Outcome = tovira::system::BoxRelocation::Outcome;

// Lets QTest::addColumn and QFETCH carry an Outcome as column data. It stands outside the unnamed
// namespace because the macro specialises a template of Qt's global namespace, and before the
// class so that the specialisation is known where the columns are added.
Q_DECLARE_METATYPE(tovira::system::BoxRelocation::Outcome)

namespace {

// What lies at one place before or after a relocation: file name -> content, "->target" for a
// symbolic link. Lock files are left out unless asked for.
using Listing = QMap<QString, QString>;

// Reads a directory back in the same notation that lay() writes, so a row can state before and
// after in one form. A directory that does not exist gives an empty Listing, and so does one that
// exists and is empty: the result cannot tell the two apart. Subdirectories are not listed.
Listing listing(const QString &directory, bool withLocks = false)
{
    Listing files;
    const QDir dir(directory);
    // QDir::System is what makes links with a missing target show up; without it a dangling link
    // would vanish from the result and a comparison could pass wrongly. QDir::Hidden does the same
    // for names that begin with a dot.
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!withLocks && info.fileName().endsWith(QLatin1String(".lock")))
            continue;
        // A link is recorded by the bare name of its target, never by the content behind it. The
        // temporary folder's path thus stays out of the expected values, and a link turned into a
        // real file shows as a difference.
        files[info.fileName()] = info.isSymLink() ? QStringLiteral("->") + QFileInfo(info.symLinkTarget()).fileName()
                                                  : QString::fromUtf8(readAll(info.filePath()));
    }
    return files;
}

// Builds a place from a Listing. A QVERIFY that fails here records the failure but returns only
// from this helper, so the calling test runs on with whatever was laid so far.
void lay(const QString &directory, const Listing &files)
{
    QVERIFY(QDir().mkpath(directory));
    // QMap hands out its keys in ascending order, so a link may be made before the file it points
    // to, as with "emails.box" and then "secret". That works because a symbolic link needs no
    // existing target.
    for (auto file = files.begin(); file != files.end(); ++file) {
        const QString path = directory + QLatin1Char('/') + file.key();
        // The two characters "->" are cut off and the rest is taken as a name in the same
        // directory: "->secret" becomes a link to directory/secret. A file whose real content
        // began with "->" could not be laid by this helper.
        if (file.value().startsWith(QLatin1String("->")))
            QVERIFY(QFile::link(directory + QLatin1Char('/') + file.value().mid(2), path));
        else
            writeAll(path, file.value().toUtf8());
    }
}

// TOVIRA_BUILD_ROOT wins when it is set and not empty. Otherwise the build root is taken to be two
// levels above the test program: one that runs in /b/tests/integration looks for /b/bin/toviractl.
// The default needs a QCoreApplication to exist.
QString toviractl()
{
    const QString root = qEnvironmentVariable("TOVIRA_BUILD_ROOT");
    return (root.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/../..") : root) + QStringLiteral("/bin/toviractl");
}

} // namespace

// There is no shared fixture: what a slot needs on disk it makes itself, so the slots do not
// depend on their order. The two that go through HiveService::init() work on process-wide state
// and therefore call resetApplicationState() at both ends.
class TestBoxLocation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives both places before the run, the expected outcome, and both places after it.
    // The new place is the one to open in every row here, even after a refusal; the outcomes that
    // fall back to the old place have slots of their own, aBoxInUseStays and
    // aFailedMoveKeepsTheOldBox.
    void relocation_data()
    {
        QTest::addColumn<Listing>("oldBefore");
        QTest::addColumn<Listing>("newBefore");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<bool>("opensNewPlace");
        QTest::addColumn<Listing>("oldAfter");
        QTest::addColumn<Listing>("newAfter");

        const QString box = QStringLiteral("emails.box");
        const QString compaction = QStringLiteral("emails.boxc");
        const QString lock = QStringLiteral("emails.lock");
        const QString old = QStringLiteral("old frames");

        QTest::newRow("nothing at the old place") << Listing{} << Listing{} << Outcome::NothingToMove << true << Listing{} << Listing{};
        // The lock file is expected at neither place afterwards: it is removed rather than carried
        // along, since it says nothing about the new place.
        QTest::newRow("box and its stale lock move") << Listing{{box, old}, {lock, QString()}} << Listing{} << Outcome::Moved << true
                                                    << Listing{} << Listing{{box, old}};
        QTest::newRow("an interrupted compaction moves with the box")
            << Listing{{box, old}, {compaction, QStringLiteral("copy")}} << Listing{} << Outcome::Moved << true << Listing{}
            << Listing{{box, old}, {compaction, QStringLiteral("copy")}};
        // The file keeps its compaction name on the way. Turning it into emails.box is left to the
        // opening of the box, which takes a compaction file for the box when no box file lies
        // beside it.
        QTest::newRow("a lone compaction file is the box") << Listing{{compaction, old}} << Listing{} << Outcome::Moved << true
                                                          << Listing{} << Listing{{compaction, old}};
        // The old place is the user's documents directory, so the move may take only the box's own
        // names. A move of the whole directory would carry letter.odt along and fail this row.
        QTest::newRow("other files stay") << Listing{{box, old}, {QStringLiteral("letter.odt"), QStringLiteral("mine")}}
                                          << Listing{} << Outcome::Moved << true
                                          << Listing{{QStringLiteral("letter.odt"), QStringLiteral("mine")}} << Listing{{box, old}};
        // Both boxes must come out with the content they had. The new one is opened, and the old
        // one stays where the user can still get at it.
        QTest::newRow("a box at the new place is never overwritten")
            << Listing{{box, old}} << Listing{{box, QStringLiteral("new frames")}} << Outcome::NewPlaceTaken << true
            << Listing{{box, old}} << Listing{{box, QStringLiteral("new frames")}};
        // A compaction file alone counts as a box at the new place too. Were emails.box moved in
        // beside it, the next opening would delete the compaction file as a leftover, and with it
        // the mail it held.
        QTest::newRow("nor a compaction file there") << Listing{{box, old}} << Listing{{compaction, QStringLiteral("new")}}
                                                     << Outcome::NewPlaceTaken << true << Listing{{box, old}}
                                                     << Listing{{compaction, QStringLiteral("new")}};
        // The link is neither followed nor moved, and the file behind it keeps its content. The
        // new place is still the one to open, although it holds nothing yet.
        QTest::newRow("a symbolic link as box is refused")
            << Listing{{QStringLiteral("secret"), QStringLiteral("not mail")}, {box, QStringLiteral("->secret")}} << Listing{}
            << Outcome::Refused << true << Listing{{QStringLiteral("secret"), QStringLiteral("not mail")}, {box, QStringLiteral("->secret")}}
            << Listing{};
        // One unacceptable companion holds back the whole set: the proper emails.box stays as
        // well, so the box and its compaction file are never split between the two places.
        QTest::newRow("a symbolic link as compaction file is refused")
            << Listing{{box, old}, {QStringLiteral("secret"), QStringLiteral("x")}, {compaction, QStringLiteral("->secret")}}
            << Listing{} << Outcome::Refused << true
            << Listing{{box, old}, {QStringLiteral("secret"), QStringLiteral("x")}, {compaction, QStringLiteral("->secret")}} << Listing{};
        // The lock is not moved, but it is checked all the same. The unchanged "x" in the expected
        // listing shows that the file behind the link was not emptied or written through it.
        QTest::newRow("a symbolic link as lock is refused")
            << Listing{{box, old}, {QStringLiteral("secret"), QStringLiteral("x")}, {lock, QStringLiteral("->secret")}} << Listing{}
            << Outcome::Refused << true
            << Listing{{box, old}, {QStringLiteral("secret"), QStringLiteral("x")}, {lock, QStringLiteral("->secret")}} << Listing{};
    }

    // Lays out both places, runs the relocation once and compares everything that lies there
    // afterwards, not just the box, so that stray files are noticed too.
    void relocation()
    {
        QFETCH(Listing, oldBefore);
        QFETCH(Listing, newBefore);
        QFETCH(Outcome, outcome);
        QFETCH(bool, opensNewPlace);
        QFETCH(Listing, oldAfter);
        QFETCH(Listing, newAfter);

        QTemporaryDir root;
        const QString from = root.path() + QStringLiteral("/Documents");
        const QString to = root.path() + QStringLiteral("/data/tovira");
        // The old directory is made even when its Listing is empty. The new one is made only when
        // the row puts something there, so in the other rows the run has to create data/tovira,
        // parent included.
        lay(from, oldBefore);
        if (!newBefore.isEmpty())
            lay(to, newBefore);

        // The old place is passed with a trailing slash on purpose, so that the rows also cover a
        // directory spelled that way.
        const BoxRelocation result = BoxRelocation::run(from + QLatin1Char('/'), to, QStringLiteral("emails"));
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(result.directory, opensNewPlace ? to : from);
        // Every outcome but NothingToMove must come with a message, a successful move included;
        // the ordinary start with nothing to do has to stay silent.
        QCOMPARE(result.message.isEmpty(), outcome == Outcome::NothingToMove);
        // Lock files are included here, unlike in the listing's default, so a lock that the run
        // itself created and left behind would fail the row at either place.
        QCOMPARE(listing(from, true), oldAfter);
        QCOMPARE(listing(to, true), newAfter);
        // Checked after a move only: in the other rows the new directory may be missing, or was
        // made by lay() with ordinary permissions. Of the permission bits, only reading by group
        // and others is looked at.
        if (outcome == Outcome::Moved)
            QVERIFY2(!(QFileInfo(to).permissions() & (QFile::ReadOther | QFile::ReadGroup)), "the mail cache is readable by others");
    }

    // The one rename the move uses never replaces what lies at the new name, whatever it is.
    void renameNeverReplaces_data()
    {
        QTest::addColumn<Listing>("before");
        // The errno value expected from the call, with 0 standing for success.
        QTest::addColumn<int>("error");
        QTest::addColumn<Listing>("after");
        const QString old = QStringLiteral("old.box");
        const QString fresh = QStringLiteral("new.box");
        QTest::newRow("free name") << Listing{{old, QStringLiteral("frames")}} << 0 << Listing{{fresh, QStringLiteral("frames")}};
        QTest::newRow("a file there") << Listing{{old, QStringLiteral("frames")}, {fresh, QStringLiteral("other")}} << EEXIST
                                      << Listing{{old, QStringLiteral("frames")}, {fresh, QStringLiteral("other")}};
        // The link itself occupies the name. The rename must neither replace it nor go through it,
        // which is why "aim" is listed with its content on both sides.
        QTest::newRow("a link there") << Listing{{old, QStringLiteral("frames")}, {QStringLiteral("aim"), QStringLiteral("kept")}, {fresh, QStringLiteral("->aim")}}
                                      << EEXIST
                                      << Listing{{old, QStringLiteral("frames")}, {QStringLiteral("aim"), QStringLiteral("kept")}, {fresh, QStringLiteral("->aim")}};
        // A missing source reports ENOENT and must not leave an empty file under the new name.
        QTest::newRow("nothing to move") << Listing{} << ENOENT << Listing{};
    }

    void renameNeverReplaces()
    {
        QFETCH(Listing, before);
        QFETCH(int, error);
        QFETCH(Listing, after);
        QTemporaryDir root;
        lay(root.path(), before);
        // The encoded names are kept in named variables because constData() points into them; a
        // temporary used for the pointer alone would have to outlive the call.
        const QByteArray from = QFile::encodeName(root.filePath(QStringLiteral("old.box")));
        const QByteArray to = QFile::encodeName(root.filePath(QStringLiteral("new.box")));
        errno = 0;
        const int result = tovira::system::renameNoReplace(from.constData(), to.constData());
        // errno counts only when the call reports failure, since a successful call may leave any
        // value in it. It is read before listing() runs, whose file access could change it.
        QCOMPARE(result == 0 ? 0 : errno, error);
        QCOMPARE(listing(root.path()), after);
    }

    // The same directory is given once without and once with a trailing slash. Compared as plain
    // text these are two places, and the box would then be seen as standing in its own way; the
    // expected answer is that there is nothing to move.
    void samePlaceMovesNothing()
    {
        QTemporaryDir root;
        lay(root.path(), {{QStringLiteral("emails.box"), QStringLiteral("frames")}});
        const BoxRelocation result = BoxRelocation::run(root.path(), root.path() + QStringLiteral("/"), QStringLiteral("emails"));
        QCOMPARE(result.outcome, Outcome::NothingToMove);
        QCOMPARE(listing(root.path()), (Listing{{QStringLiteral("emails.box"), QStringLiteral("frames")}}));
    }

    // An older program still has the box open: it is not pulled away from under it, and this run
    // opens the old place (where the lock then tells the user the box is busy).
    void aBoxInUseStays()
    {
        QTemporaryDir root;
        const QString from = root.path() + QStringLiteral("/Documents");
        const QString to = root.path() + QStringLiteral("/data/tovira");
        lay(from, {{QStringLiteral("emails.box"), QStringLiteral("frames")}});
        // flock locks belong to the open file: a second open in this process is another holder.
        const int holder = ::open(QFile::encodeName(from + QStringLiteral("/emails.lock")).constData(), O_RDWR | O_CREAT, 0644);
        QVERIFY(holder >= 0);
        // LOCK_NB makes a lock that is already taken fail the test at once instead of blocking it
        // for good.
        QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);

        BoxRelocation result = BoxRelocation::run(from, to, QStringLiteral("emails"));
        QCOMPARE(result.outcome, Outcome::InUse);
        QCOMPARE(result.directory, from);
        // The default listing leaves lock files out, because the holder's emails.lock still lies
        // at the old place at this point and belongs there.
        QCOMPARE(listing(from), (Listing{{QStringLiteral("emails.box"), QStringLiteral("frames")}}));
        QVERIFY(!QFileInfo::exists(to + QStringLiteral("/emails.box")));

        ::close(holder);
        // Closing the only descriptor released the lock. The same call now moves the box, so an
        // InUse result is not remembered and the next start simply tries again.
        result = BoxRelocation::run(from, to, QStringLiteral("emails"));
        QCOMPARE(result.outcome, Outcome::Moved);
        QCOMPARE(listing(to), (Listing{{QStringLiteral("emails.box"), QStringLiteral("frames")}}));
    }

    // The data directory cannot be made (a file stands where a folder should be): nothing moves, and
    // the store opens the old place so the mail still shows.
    void aFailedMoveKeepsTheOldBox()
    {
        QTemporaryDir root;
        const QString from = root.path() + QStringLiteral("/Documents");
        lay(from, {{QStringLiteral("emails.box"), QStringLiteral("frames")}});
        // With a plain file named "data" in the way, the directory data/tovira cannot be created,
        // whatever rights the test runs with. This makes the failure hold even for a superuser,
        // which a read-only folder would not.
        writeAll(root.path() + QStringLiteral("/data"), "a file, not a folder");

        const BoxRelocation result = BoxRelocation::run(from, root.path() + QStringLiteral("/data/tovira"), QStringLiteral("emails"));
        QCOMPARE(result.outcome, Outcome::Failed);
        // The result must name the old place, not the one asked for: a caller that opened the new
        // directory regardless would show an empty mailbox.
        QCOMPARE(result.directory, from);
        QCOMPARE(listing(from), (Listing{{QStringLiteral("emails.box"), QStringLiteral("frames")}}));
    }

    // The data directory on another file system: the box is copied, and the old one removed only
    // once the copy is complete.
    void acrossFileSystemsTheBoxIsCopied()
    {
        QTemporaryDir memory(QStringLiteral("/dev/shm/tovira-box-XXXXXX"));
        QTemporaryDir disk;
        if (!memory.isValid())
            QSKIP("no /dev/shm to stand for a second file system");
        struct stat a, b;
        QCOMPARE(::stat(QFile::encodeName(memory.path()).constData(), &a), 0);
        QCOMPARE(::stat(QFile::encodeName(disk.path()).constData(), &b), 0);
        // The device numbers decide whether this is a real crossing. On one shared device a plain
        // rename would succeed, and the copying path would go untested while the slot still
        // passed.
        if (a.st_dev == b.st_dev)
            QSKIP("/dev/shm and the temporary folder share a file system here");

        // 3 MiB and 17 bytes, 3145745 in all, so the file does not end on the boundary of any
        // power-of-two copy block and a final short read has to be handled.
        QByteArray frames(3 * 1024 * 1024 + 17, '\0');
        // The bytes run 0, 7, 14 and so on, wrapping at 256, which makes lost or shifted bytes
        // visible where a block of zeros would not. They form no valid frames, so the relocation
        // must get by without decoding the box.
        for (qsizetype i = 0; i < frames.size(); ++i)
            frames[i] = char(i * 7);
        writeAll(memory.path() + QStringLiteral("/emails.box"), frames);
        const QString to = disk.path() + QStringLiteral("/tovira");

        const BoxRelocation result = BoxRelocation::run(memory.path(), to, QStringLiteral("emails"));
        QCOMPARE(result.outcome, Outcome::Moved);
        QCOMPARE(readAll(to + QStringLiteral("/emails.box")), frames);
        // The old box may go once the copy is in place, and no lock may stay beside it, or the old
        // directory would still look like a mail store.
        QVERIFY(!QFileInfo::exists(memory.path() + QStringLiteral("/emails.box")));
        QVERIFY(!QFileInfo::exists(memory.path() + QStringLiteral("/emails.lock")));
    }

    // Start-up through the store service: the records written at the old place are there after the
    // move, the store writes at the new place, and a later start moves nothing again.
    void startUpOpensTheMovedBox()
    {
        resetApplicationState();
        tovira::system::DotEnv::instance().load(QStringLiteral("API_URL=http://127.0.0.1:9\n"));
        FakePlatform platform;
        QTemporaryDir data;
        const QString to = data.path() + QStringLiteral("/tovira");
        // Sets the data directory that the platform reports. The old place is the platform's
        // documents directory, so init() finds both by asking the platform, with no path passed
        // in.
        platform.documentsDirectory.dataDirectory.emplace(to);
        const QString from = platform.documents.path();
        {
            // The box at the old place is written through the real service. It has to be closed
            // before init(), because its lock would otherwise make the box count as in use and
            // keep it where it is.
            auto earlier = HiveService::forDirectory(from);
            runTask(earlier->saveEmails({makeEmail(QStringLiteral("a")), makeEmail(QStringLiteral("b"))}));
            runTask(earlier->close());
        }

        auto hive = runTask(HiveService::init());
        QCOMPARE(runTask(hive->loadEmails()).size(), 2);
        QVERIFY(!QFileInfo::exists(from + QStringLiteral("/emails.box")));
        runTask(hive->saveEmails({makeEmail(QStringLiteral("c"))}));
        // The lock exists while the box is open, so finding it under the new directory shows which
        // box the running store holds.
        QVERIFY(QFileInfo::exists(to + QStringLiteral("/emails.lock")));
        runTask(hive->close());

        // Something leaves a box at the old place again: it is left alone, the moved one is used.
        writeAll(from + QStringLiteral("/emails.box"), QByteArray());
        // The old place now has an empty box file, which opens as a box without records. A count
        // of 3, from a, b and c, can therefore only come from the new place; opening the old one
        // would give 0.
        hive = runTask(HiveService::init());
        QCOMPARE(runTask(hive->loadEmails()).size(), 3);
        QVERIFY(QFileInfo::exists(from + QStringLiteral("/emails.box")));
        runTask(hive->close());
        hive.reset();
        resetApplicationState();
    }

    void startUpNeedsADataDirectory()
    {
        resetApplicationState();
        FakePlatform platform;
        // An empty value is put in as the answer, which is not the same as leaving the field
        // alone: the platform then reports that it has no data directory.
        platform.documentsDirectory.dataDirectory.emplace(std::nullopt);
        // init() must fail with the service's own text rather than fall back to some other
        // directory.
        QCOMPARE(errorOf([] { runTask(HiveService::init()); }), HiveService::noDocumentsDirectoryText());
        resetApplicationState();
    }

    // The desktop's own paths, through the host plug-ins: a profile whose box lies in ~/Documents
    // starts with it in $XDG_DATA_HOME/tovira, and toviractl's default box is that one.
    void theProgramAndToviractlUseTheDataDirectory()
    {
        // Checked first and with the path as message, because a program that is not built would
        // otherwise show up only as a process that never finished.
        QVERIFY2(QFileInfo(toviractl()).isExecutable(), qPrintable(toviractl()));
        QTemporaryDir home;
        const QString documents = home.path() + QStringLiteral("/Documents");
        // With XDG_DATA_HOME unset, the standard default for user data is .local/share below HOME,
        // so the expected path follows from the HOME set below.
        const QString data = home.path() + QStringLiteral("/.local/share/tovira");
        {
            auto earlier = HiveService::forDirectory(documents);
            runTask(earlier->saveEmails({makeEmail(QStringLiteral("kept"))}));
            runTask(earlier->close());
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        // Both variables are removed because they take precedence over HOME. Left in, a value from
        // the developer's session would send the program to real directories outside the temporary
        // home.
        environment.remove(QStringLiteral("XDG_DATA_HOME"));
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        environment.insert(QStringLiteral("TOVIRA_ENV_FILE"), home.path() + QStringLiteral("/snap.env"));
        writeAll(home.path() + QStringLiteral("/snap.env"), "API_URL=http://127.0.0.1:9\n");

        QProcess snap;
        snap.setProcessEnvironment(environment);
        // The first run only has to start the program far enough to open its store; the picture it
        // writes is not examined. It is the start that moves the box.
        snap.start(toviractl(), {QStringLiteral("snap"), QStringLiteral("--home"), home.path(), QStringLiteral("--route"),
                                 QStringLiteral("/login"), QStringLiteral("--settle"), QStringLiteral("100"), QStringLiteral("-o"),
                                 home.path() + QStringLiteral("/shot.png")});
        QVERIFY(snap.waitForFinished(60000));
        if (snap.exitCode() != 0) // the whole of it: a failure message is cut short
            std::fprintf(stderr, "toviractl snap ended with %d:\n%s\n", snap.exitCode(), snap.readAllStandardError().constData());
        QCOMPARE(snap.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(documents + QStringLiteral("/emails.box")));
        QVERIFY(QFileInfo(data + QStringLiteral("/emails.box")).isFile());

        // The second process gets the same environment but no path on its command line, so the box
        // it checks is the one it picks by default.
        QProcess verify;
        verify.setProcessEnvironment(environment);
        verify.start(toviractl(), {QStringLiteral("box"), QStringLiteral("verify")});
        QVERIFY(verify.waitForFinished(30000));
        const QByteArray out = verify.readAllStandardOutput();
        QVERIFY2(verify.exitCode() == 0, verify.readAllStandardError().constData());
        // The path is compared as encoded bytes, the form in which a program prints a file name.
        // The message argument shows the whole output if the text is not there.
        QVERIFY2(out.contains(QFile::encodeName(QStringLiteral("file: ") + data + QStringLiteral("/emails.box"))), out.constData());
        // One live key is the single record "kept" saved at the old place, which proves that the
        // file found is the moved box and not a new empty one.
        QVERIFY2(out.contains("live keys: 1"), out.constData());
    }
};

// Runs the slots under a QCoreApplication without a graphical platform; toviractl() relies on that
// object for the directory of the test program.
QTEST_GUILESS_MAIN(TestBoxLocation)
#include "tst_box_location.moc"
