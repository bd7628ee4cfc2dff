// The notice queue: one at a time, in request order; finishing or a tap lets the next one in.

#include "layout/ToviraSnackbar.h"
#include "domain/system/NoticeSink.h"

#include <QSignalSpy>
#include <QTest>

using tovira::api::ToviraSnackbar;
using tovira::system::NoticeSink;
namespace notices = tovira::system::notices;

namespace {

// A sink that keeps what it is told, as "kind: text".
class RecordingSink final : public NoticeSink
{
public:
    void error(const QString &message) override { seen << QStringLiteral("error: ") + message; }
    void success(const QString &message) override { seen << QStringLiteral("success: ") + message; }
    void info(const QString &message) override { seen << QStringLiteral("info: ") + message; }
    // Grows with each message and is not emptied by the class, so a test that compares the whole
    // list must clear it first.
    QStringList seen;
};

// The static local is built on first use and lives until the program ends, so the address handed
// out below stays valid for as long as the provider is installed.
RecordingSink &recordingSink()
{
    static RecordingSink sink;
    return sink;
}

NoticeSink *recordingSinkProvider()
{
    return &recordingSink();
}

} // namespace

// The tests share one process-wide queue, reached through ToviraSnackbar::instance(), and one
// process-wide installed sink. A test that changes the sink has to put the old one back, because
// the tests after it rely on it.
class NoticesTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row, so a notice left showing or
    // waiting by one test cannot delay the first notice of the next.
    void init() { ToviraSnackbar::instance().clear(); }

    // The values streamed into a row must have exactly the column types, hence the int() casts on
    // the kinds and the "u" suffix on the colours.
    void kinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<uint>("background");
        QTest::addColumn<int>("radius");
        QTest::newRow("error") << int(ToviraSnackbar::Error) << QString(QChar(0xE80E)) << 0xFFAB2D24u << 5;
        QTest::newRow("success") << int(ToviraSnackbar::Success) << QString(QChar(0xEB28)) << 0xFF4CAF50u << 0;
        QTest::newRow("info") << int(ToviraSnackbar::Info) << QString(QChar(0xE9B5)) << 0xFF2196F3u << 0;
    }

    void kinds()
    {
        QFETCH(int, kind);
        QFETCH(QString, icon);
        QFETCH(uint, background);
        QFETCH(int, radius);
        switch (kind) {
        case ToviraSnackbar::Error:
            ToviraSnackbar::showErrorSnackbar(QStringLiteral("Email not found."));
            break;
        case ToviraSnackbar::Success:
            ToviraSnackbar::showSuccessSnackbar(QStringLiteral("Email sent successfully."));
            break;
        // Info is requested without a text, which is what lets the last check of this test see the
        // default wording.
        default:
            ToviraSnackbar::showInfoSnackbar();
        }
        auto &bar = ToviraSnackbar::instance();
        QVERIFY(bar.hasNotice());
        QCOMPARE(bar.kind(), kind);
        QCOMPARE(bar.icon(), icon);
        // rgba() packs the colour as 0xAARRGGBB, so comparing it checks the alpha too: 0xFFAB2D24
        // is fully opaque with red AB, green 2D and blue 24.
        QCOMPARE(bar.background().rgba(), background);
        QCOMPARE(bar.radius(), radius);
        if (kind == ToviraSnackbar::Info)
            QCOMPARE(bar.text(), QStringLiteral("Coming soon!"));
    }

    void oneAtATimeInRequestOrder()
    {
        auto &bar = ToviraSnackbar::instance();
        ToviraSnackbar::showErrorSnackbar(QStringLiteral("first"));
        ToviraSnackbar::showErrorSnackbar(QStringLiteral("second"));
        ToviraSnackbar::showSuccessSnackbar(QStringLiteral("third"));
        QCOMPARE(bar.text(), QStringLiteral("first"));
        // The notice on screen is not counted: three were requested, "first" shows, and two wait.
        QCOMPARE(bar.pendingCount(), 2);
        bar.finishCurrent();
        QCOMPARE(bar.text(), QStringLiteral("second"));
        bar.dismissCurrent(); // a tap
        QCOMPARE(bar.text(), QStringLiteral("third"));
        QCOMPARE(bar.kind(), int(ToviraSnackbar::Success));
        bar.finishCurrent();
        QVERIFY(!bar.hasNotice());
        QCOMPARE(bar.pendingCount(), 0);
    }

    // A notice with an action reports how it went: taken (the action), ended without it (time or a
    // tap), or withdrawn by its owner from the screen or from the queue, which reports nothing.
    void noticeWithAnAction()
    {
        auto &bar = ToviraSnackbar::instance();
        // The spies must exist before the first notice ends, since a QSignalSpy records only what
        // is emitted after its construction.
        QSignalSpy taken(&bar, &ToviraSnackbar::actionTriggered);
        QSignalSpy ended(&bar, &ToviraSnackbar::ended);
        ToviraSnackbar::showErrorSnackbar(QStringLiteral("plain"));
        const int first = ToviraSnackbar::showSuccessWithAction(QStringLiteral("one"), QStringLiteral("Undo"));
        const int second = ToviraSnackbar::showSuccessWithAction(QStringLiteral("two"), QStringLiteral("Undo"));
        const int third = ToviraSnackbar::showSuccessWithAction(QStringLiteral("three"), QStringLiteral("Undo"));
        QVERIFY(first != second);
        // The label belongs to the notice on screen: "plain" has none, although the three waiting
        // behind it do.
        QVERIFY(bar.actionLabel().isEmpty());
        bar.finishCurrent(); // a notice without an action reports nothing
        QCOMPARE(ended.size(), 0);

        QCOMPARE(bar.actionLabel(), QStringLiteral("Undo"));
        // Taking the action also ends the notice: "one" leaves, "two" comes up, and ended stays
        // silent because the outcome was already reported.
        bar.triggerAction();
        QCOMPARE(taken.size(), 1);
        // The first emission's first argument is the number that the show call returned, which is
        // how a caller recognises its own notice.
        QCOMPARE(taken.first().first().toInt(), first);
        QCOMPARE(ended.size(), 0);

        bar.withdraw(third); // from the queue
        QCOMPARE(bar.pendingCount(), 0);
        QCOMPARE(bar.text(), QStringLiteral("two"));
        bar.dismissCurrent();
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.first().first().toInt(), second);
        QVERIFY(!bar.hasNotice());
        QCOMPARE(taken.size(), 1);
    }

    void identicalNoticesAreToldApart()
    {
        auto &bar = ToviraSnackbar::instance();
        ToviraSnackbar::showErrorSnackbar(QStringLiteral("same"));
        // The serial has to change when one notice replaces another of equal kind and text, as
        // nothing else compared here would show the change.
        const int first = bar.serial();
        ToviraSnackbar::showErrorSnackbar(QStringLiteral("same"));
        bar.finishCurrent();
        QVERIFY(bar.serial() != first);
        QCOMPARE(bar.text(), QStringLiteral("same"));
    }

    // Core code reports through the sink without naming the queue; loading the library made the queue
    // that sink, so the notices arrive in order with their kinds.
    void coreNoticesReachTheQueue()
    {
        auto &bar = ToviraSnackbar::instance();
        QSignalSpy requested(&bar, &ToviraSnackbar::requested);
        notices::error(QStringLiteral("Email not found."));
        notices::success(QStringLiteral("Email sent successfully."));
        notices::info(QStringLiteral("Syncing"));
        // The signal comes with the request, not with the showing: all three are recorded while
        // only the first is on screen.
        QCOMPARE(requested.size(), 3);
        const QList<int> kinds{ToviraSnackbar::Error, ToviraSnackbar::Success, ToviraSnackbar::Info};
        const QStringList texts{QStringLiteral("Email not found."), QStringLiteral("Email sent successfully."),
                                QStringLiteral("Syncing")};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(requested[i][0].toInt(), kinds[i]);
            QCOMPARE(requested[i][1].toString(), texts[i]);
        }
        QCOMPARE(bar.text(), QStringLiteral("Email not found."));
        QCOMPARE(bar.pendingCount(), 2);
    }

    // Another sink takes core notices instead of the queue; with none, a notice is logged, not lost.
    void theSinkCanBeReplaced()
    {
        auto &bar = ToviraSnackbar::instance();
        QSignalSpy requested(&bar, &ToviraSnackbar::requested);
        recordingSink().seen.clear();
        // install() returns the provider it replaces. It is kept to be put back below, and its
        // being non-null shows that a sink was already in place before any test installed one.
        const NoticeSink::Provider queue = NoticeSink::install(&recordingSinkProvider);
        QVERIFY(queue != nullptr);
        notices::error(QStringLiteral("a"));
        notices::success(QStringLiteral("b"));
        notices::info(QStringLiteral("c"));
        QCOMPARE(recordingSink().seen, QStringList({"error: a", "success: b", "info: c"}));

        NoticeSink::install(nullptr);
        // The expected warning must be announced before the call that logs it. The text has to
        // match exactly, and the test fails if the message never comes.
        QTest::ignoreMessage(QtWarningMsg, "notice (error) with no notice sink: nobody listens");
        notices::error(QStringLiteral("nobody listens"));

        // The null result confirms that no provider was installed during the previous step, and
        // the same call restores the queue for later tests.
        QVERIFY(NoticeSink::install(queue) == nullptr);
        // The queue received none of the four notices sent meanwhile, and the recording sink still
        // holds only its own three.
        QCOMPARE(requested.size(), 0);
        QCOMPARE(recordingSink().seen.size(), 3);
        notices::error(QStringLiteral("back"));
        QCOMPARE(bar.text(), QStringLiteral("back"));
    }

    void finishingWithNothingShowingIsHarmless()
    {
        auto &bar = ToviraSnackbar::instance();
        // The queue is empty after init(), so both calls must do nothing rather than fail or bring
        // up a notice.
        bar.finishCurrent();
        bar.dismissCurrent();
        QVERIFY(!bar.hasNotice());
    }
};

// The guiless main creates only a QCoreApplication, which is enough here: QColor is a plain value
// and no window is shown.
QTEST_GUILESS_MAIN(NoticesTest)
#include "tst_notices.moc"
