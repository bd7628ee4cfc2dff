// The crash test: a crash never costs more than the frame being written. A child process
// (this program, started with --writer) writes records in a loop and acknowledges each write once it
// has completed; the test kills it with SIGKILL at random moments, at least 200 times, within a time
// bound. After each kill the box reopens holding exactly the acknowledged writes plus possibly the one
// in flight, and accepts a new write, which the next child builds on.
//
// Operation j writes (or, every 13th, deletes) one of 41 keys, so the box keeps superseding frames and
// compacts itself every few dozen writes: kills land in plain appends, in large multi-page appends and
// in compactions, and some land while the child is still opening and repairing the box.

#include "BoxTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <map>
#include <sys/prctl.h>
#include <thread>

using namespace boxtest;

namespace {

QString keyOf(qint64 j)
{
    return QStringLiteral("k%1").arg((j * 7919) % 41, 2, 10, QLatin1Char('0'));
}

bool isDeletion(qint64 j)
{
    return j % 13 == 12;
}

EmailPtr emailOf(qint64 j)
{
    auto email = Email::empty();
    email->id = keyOf(j);
    email->setSubject(QStringLiteral("op %1").arg(j));
    // Mostly small records; every 17th is 40 000 characters, so its frame spans many pages.
    const int size = j % 17 == 0 ? 40000 : int(100 + (j * 37) % 1900);
    email->setTextData(QString(size, QChar(char16_t(u'a' + j % 26))));
    email->tags = {QStringLiteral("INBOX")};
    return email;
}

QCoro::Task<> apply(std::shared_ptr<EmailBox> box, qint64 j)
{
    if (isDeletion(j)) {
        auto removing = box->remove(keyOf(j));
        co_await removing;
    } else {
        auto writing = box->put(keyOf(j), BoxValue::record(emailOf(j)));
        co_await writing;
    }
}

using State = std::map<QString, qint64>; // key -> the operation that wrote it

void applyToModel(State &state, qint64 j)
{
    if (isDeletion(j))
        state.erase(keyOf(j));
    else
        state[keyOf(j)] = j;
}

State stateOf(const std::shared_ptr<EmailBox> &box)
{
    State state;
    box->forEach([&](const BoxKey &key, const tovira::store::BoxEntry &entry) {
        const EmailPtr &email = *entry.value.recordAs<EmailPtr>();
        const qint64 j = email->subject().mid(3).toLongLong();
        if (email->textData() != emailOf(j)->textData())
            state[key.toString()] = -1; // a record that does not match its operation
        else
            state[key.toString()] = j;
    });
    return state;
}

QString describe(const State &state)
{
    QStringList parts;
    for (const auto &[key, j] : state)
        parts << QStringLiteral("%1=%2").arg(key).arg(j);
    return parts.join(QLatin1Char(' '));
}

// The child: open the box, say "ready", then write operations from `first` on, saying "ack j" after
// each completed write. It never stops by itself before it is killed.
int runWriter(int argc, char **argv)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const QString directory = QString::fromLocal8Bit(argv[2]);
    const qint64 first = QByteArray(argv[3]).toLongLong();
    std::shared_ptr<EmailBox> box;
    try {
        box = openBox(mailStore(directory));
    } catch (const BoxError &error) {
        std::fprintf(stderr, "writer: %s\n", qPrintable(error.message()));
        return 3;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (qint64 j = first; j < first + 10000000; ++j) {
        try {
            runTask(apply(box, j));
        } catch (const BoxError &error) {
            std::fprintf(stderr, "writer: op %lld: %s\n", j, qPrintable(error.message()));
            return 4;
        }
        std::printf("ack %lld\n", j);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

class TestBoxCrash : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedWritersLoseAtMostTheFrameInFlight()
    {
        constexpr int requiredKills = 200;
        const quint32 seed = qEnvironmentVariableIsSet("TOVIRA_CRASH_SEED") ? qEnvironmentVariableIntValue("TOVIRA_CRASH_SEED")
                                                                          : QRandomGenerator::global()->generate();
        qInfo("crash test seed %u (set TOVIRA_CRASH_SEED to repeat)", seed);
        QRandomGenerator random(seed);

        QTemporaryDir dir;
        const QString boxPath = dir.path() + QStringLiteral("/emails.box");
        State model;
        qint64 next = 0;
        int kills = 0, killsWhileOpening = 0, inFlightKept = 0, recoveries = 0, interruptedCompactions = 0;
        qint64 acknowledged = 0;
        QElapsedTimer clock;
        clock.start();

        while (kills < requiredKills) {
            QProcess child;
            child.setProgram(QCoreApplication::applicationFilePath());
            child.setArguments({QStringLiteral("--writer"), dir.path(), QString::number(next)});
            child.start();
            QVERIFY(child.waitForStarted(10000));
            const bool early = kills % 6 == 5; // now and then, kill it while it opens and repairs the box
            if (early) {
                std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(30000)));
                ++killsWhileOpening;
            } else {
                QByteArray seen;
                QDeadlineTimer ready(10000);
                while (!seen.contains("ready\n") && !ready.hasExpired() && child.state() == QProcess::Running) {
                    child.waitForReadyRead(100);
                    seen += child.peek(4096);
                    if (!seen.contains("ready\n"))
                        seen.clear();
                }
                QVERIFY2(seen.contains("ready\n"), child.readAllStandardError().constData());
                std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(15000)));
            }
            ::kill(pid_t(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished(10000));
            ++kills;
            const QByteArray err = child.readAllStandardError();
            QVERIFY2(child.exitStatus() == QProcess::CrashExit, err.constData());
            recoveries += int(err.count("Recovering corrupted box."));

            // The writes it acknowledged.
            qint64 lastAck = next - 1;
            const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
            for (const QByteArray &line : lines) {
                if (line.startsWith("ack ")) {
                    const qint64 j = line.mid(4).toLongLong();
                    QCOMPARE(j, lastAck + 1);
                    lastAck = j;
                }
            }
            acknowledged += lastAck + 1 - next;
            State expected = model;
            for (qint64 j = next; j <= lastAck; ++j)
                applyToModel(expected, j);
            State withInFlight = expected;
            applyToModel(withInFlight, lastAck + 1);

            // Reopen: exactly the acknowledged prefix, plus possibly the write in flight.
            if (QFileInfo::exists(dir.path() + QStringLiteral("/emails.boxc")))
                ++interruptedCompactions;
            MessageCapture messages(false);
            auto box = openBox(mailStore(dir.path()));
            recoveries += messages.count(QStringLiteral("Recovering corrupted box."));
            QVERIFY(!QFileInfo::exists(dir.path() + QStringLiteral("/emails.boxc")));
            const State found = stateOf(box);
            if (found == expected) {
                next = lastAck + 1;
            } else if (found == withInFlight) {
                next = lastAck + 2;
                ++inFlightKept;
            } else {
                QFAIL(qPrintable(QStringLiteral("after kill %1 (acknowledged up to op %2):\nfound    %3\nexpected %4\nor       %5")
                                     .arg(kills)
                                     .arg(lastAck)
                                     .arg(describe(found), describe(expected), describe(withInFlight))));
            }
            model = found;

            // It accepts new writes: the next operation, written here, is part of what the next
            // child must find.
            runTask(apply(box, next));
            applyToModel(model, next);
            ++next;
            runTask(box->close());
        }

        // The last state survives one more reopen.
        auto box = openBox(mailStore(dir.path()));
        QCOMPARE(describe(stateOf(box)), describe(model));
        qInfo("%d kills (%d while opening) in %.1f s; %lld acknowledged writes; %d kills kept the write in flight; "
              "%d torn tails repaired; %d kills interrupted a compaction; final box %lld bytes",
              kills, killsWhileOpening, clock.elapsed() / 1000.0, acknowledged, inFlightKept, recoveries,
              interruptedCompactions, fileSize(boxPath));
        QVERIFY(kills >= requiredKills);
    }
};

int main(int argc, char **argv)
{
    if (argc >= 2 && QByteArray(argv[1]) == "--writer")
        return runWriter(argc, argv);
    QCoreApplication app(argc, argv);
    TestBoxCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_box_crash.moc"
