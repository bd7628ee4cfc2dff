// The notice queue: one at a time, in request order; finishing or a tap lets the next one in.

#include "domain/api/ToviraSnackbar.h"

#include <QSignalSpy>
#include <QTest>

using tovira::api::ToviraSnackbar;

class NoticesTest : public QObject
{
    Q_OBJECT
private slots:
    void init() { ToviraSnackbar::instance().clear(); }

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
        default:
            ToviraSnackbar::showInfoSnackbar();
        }
        auto &bar = ToviraSnackbar::instance();
        QVERIFY(bar.hasNotice());
        QCOMPARE(bar.kind(), kind);
        QCOMPARE(bar.icon(), icon);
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
        QSignalSpy taken(&bar, &ToviraSnackbar::actionTriggered);
        QSignalSpy ended(&bar, &ToviraSnackbar::ended);
        ToviraSnackbar::showErrorSnackbar(QStringLiteral("plain"));
        const int first = ToviraSnackbar::showSuccessWithAction(QStringLiteral("one"), QStringLiteral("Undo"));
        const int second = ToviraSnackbar::showSuccessWithAction(QStringLiteral("two"), QStringLiteral("Undo"));
        const int third = ToviraSnackbar::showSuccessWithAction(QStringLiteral("three"), QStringLiteral("Undo"));
        QVERIFY(first != second);
        QVERIFY(bar.actionLabel().isEmpty());
        bar.finishCurrent(); // a notice without an action reports nothing
        QCOMPARE(ended.size(), 0);

        QCOMPARE(bar.actionLabel(), QStringLiteral("Undo"));
        bar.triggerAction();
        QCOMPARE(taken.size(), 1);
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
        const int first = bar.serial();
        ToviraSnackbar::showErrorSnackbar(QStringLiteral("same"));
        bar.finishCurrent();
        QVERIFY(bar.serial() != first);
        QCOMPARE(bar.text(), QStringLiteral("same"));
    }

    void finishingWithNothingShowingIsHarmless()
    {
        auto &bar = ToviraSnackbar::instance();
        bar.finishCurrent();
        bar.dismissCurrent();
        QVERIFY(!bar.hasNotice());
    }
};

QTEST_GUILESS_MAIN(NoticesTest)
#include "tst_notices.moc"
