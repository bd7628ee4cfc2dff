// The login page's sign-in steps and the account-import steps, with the platform fakes: the time-out
// that is never cancelled (with short injected waits), the "user-ready" outcomes, and an import
// without a stored session.

#include "AwaitTask.h"
#include "FakePlatform.h"
#include "InMemoryEmailStore.h"
#include "TestTokens.h"
#include "domain/api/ApiService.h"
#include "layout/ToviraSnackbar.h"
#include "domain/auth/JwtService.h"
#include "domain/email/EmailService.h"
#include "domain/system/DotEnv.h"
#include "domain/system/Platform.h"
#include "domain/system/ServiceRegistry.h"
#include "domain/user/SessionTokenStore.h"
#include "domain/user/UserService.h"
#include "pages/email/import/ImportEmailController.h"
#include "pages/login/LoginController.h"
#include "routes/RouteService.h"
#include "utils/ScreenSize.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>

using namespace tovira;
using pages::ImportEmailController;
using pages::LoginController;

namespace {
QJsonObject stateOf(const QUrl &url)
{
    const QString state = QUrlQuery(url).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    return QJsonDocument::fromJson(state.toUtf8()).object();
}
} // namespace

class SignInTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakePlatform> m_platform;
    InMemoryEmailStore m_store;
    QStringList m_notices;
    user::UserService *m_users = nullptr;
    email::EmailService *m_emails = nullptr;

    routes::RouteService &routes() { return routes::RouteService::instance(); }

private slots:
    void init()
    {
        m_platform = std::make_unique<FakePlatform>();
        resetApplicationState();
        system::setDesktopPlatformOverride(true);
        user::SessionTokenStore::resetUnavailableNotice();
        QVERIFY(system::DotEnv::instance().load(QStringLiteral("API_URL=http://127.0.0.1:9\nGOOGLE_CLIENT_ID=abc\n")));
        auto &registry = system::ServiceRegistry::instance();
        m_emails = registry.put(std::make_unique<email::EmailService>(&m_store, std::make_unique<api::ApiService>()));
        m_users = registry.put(std::make_unique<user::UserService>(std::make_unique<auth::JwtService>()));
        routes().resetTo(QStringLiteral("/login"));
        utils::ScreenSize::instance().setScreenWidth(400); // the login window
        m_notices.clear();
        connect(&api::ToviraSnackbar::instance(), &api::ToviraSnackbar::requested, this,
                [this](int, const QString &text) { m_notices << text; });
        QTest::qWait(5); // the user session's start step
        m_platform->windowControl.calls.clear();
    }

    void cleanup()
    {
        // Window requests answer on the event loop; let them reach the fakes before those go.
        QTest::qWait(10);
        disconnect(&api::ToviraSnackbar::instance(), nullptr, this, nullptr);
        resetApplicationState();
        m_platform.reset();
    }

    void gmailButtonShowsTheLoadingViewAndOpensTheConsentScreen()
    {
        LoginController page;
        page.setTimeoutMs(60'000);
        page.handleGoogleSignIn();
        QVERIFY(page.isLoggingIn());
        QCOMPARE(m_platform->urlOpener.opened.size(), 1);
        QCOMPARE(stateOf(m_platform->urlOpener.opened.first()).value(u"action").toString(), QStringLiteral("login"));
    }

    void timeoutWithoutAnswerShowsTheFormAgain()
    {
        LoginController page;
        page.setTimeoutMs(30);
        page.handleGoogleSignIn();
        QTRY_VERIFY(!page.isLoggingIn());
        QCOMPARE(m_notices, QStringList{LoginController::timeoutText()});
    }

    // A "user-ready" without a token ends the first attempt; the user tries again, and the first
    // attempt's timer (it is never cancelled) ends the second attempt.
    void firstAttemptsTimerEndsTheSecondAttempt()
    {
        LoginController page;
        page.setTimeoutMs(150);
        page.handleGoogleSignIn();
        awaitTask(page.handleUserReady(QJsonObject{}));
        QVERIFY(!page.isLoggingIn());
        QCOMPARE(m_notices, QStringList{LoginController::failedText()});

        // The second attempt's own timer would fire far beyond this test, so whatever ends it now is
        // the first attempt's timer.
        page.setTimeoutMs(600'000);
        page.handleGoogleSignIn();
        QVERIFY(page.isLoggingIn());
        QTRY_VERIFY_WITH_TIMEOUT(!page.isLoggingIn(), 5000);
        QCOMPARE(m_notices, (QStringList{LoginController::failedText(), LoginController::timeoutText()}));
        QCOMPARE(routes().currentRoute(), QStringLiteral("/login"));
    }

    void userReadyOutcomes_data()
    {
        QTest::addColumn<QJsonValue>("payload");
        QTest::addColumn<bool>("signsIn");
        const QString token = testtokens::validToken({QStringLiteral("ada@gmail.com")});
        QTest::newRow("token") << QJsonValue(QJsonObject{{"token", token}}) << true;
        QTest::newRow("no token member") << QJsonValue(QJsonObject{}) << false;
        QTest::newRow("empty token") << QJsonValue(QJsonObject{{"token", ""}}) << false;
        QTest::newRow("token not text") << QJsonValue(QJsonObject{{"token", 42}}) << false;
        QTest::newRow("payload not an object") << QJsonValue(QStringLiteral("x.y.z")) << false;
        // A token that does not decode would open a mailbox without a user.
        QTest::newRow("unreadable token") << QJsonValue(QJsonObject{{"token", "not-a-jwt"}}) << false;
    }

    void userReadyOutcomes()
    {
        QFETCH(QJsonValue, payload);
        QFETCH(bool, signsIn);
        LoginController page;
        page.setTimeoutMs(600'000);
        page.handleGoogleSignIn();
        awaitTask(page.handleUserReady(payload));
        QVERIFY(!page.isLoggingIn());
        auto &window = m_platform->windowControl;
        if (signsIn) {
            QVERIFY(m_notices.isEmpty());
            QVERIFY(m_users->isSignedIn());
            QCOMPARE(m_users->currentUser()->googleInformation.first().email, QStringLiteral("ada@gmail.com"));
            QCOMPARE(m_platform->secureStore.entries[user::SessionTokenStore::key()],
                     payload.toObject().value(u"token").toString());
            // The window grows first; the mailbox comes once the views have the new width, so that
            // it is never laid out for the small login window.
            QCOMPARE(routes().currentRoute(), QStringLiteral("/login"));
            QTRY_VERIFY(window.calls.contains(QStringLiteral("resizable 1")));
            QCOMPARE(routes().currentRoute(), QStringLiteral("/login"));
            utils::ScreenSize::instance().setScreenWidth(1450);
            QCOMPARE(routes().currentRoute(), QStringLiteral("/emails"));
            QCOMPARE(routes().depth(), 1); // Back cannot return to the login page
            QCOMPARE(window.size, QSize(1450, 800));
            QVERIFY(window.centered);
            QVERIFY(window.calls.contains(QStringLiteral("background #ff000000")));
            QVERIFY(window.calls.indexOf(QStringLiteral("show")) < window.calls.indexOf(QStringLiteral("focus")));
        } else {
            QCOMPARE(m_notices, QStringList{LoginController::failedText()});
            QVERIFY(!m_users->isSignedIn());
            QCOMPARE(routes().currentRoute(), QStringLiteral("/login"));
            QTest::qWait(10);
            QVERIFY(window.calls.isEmpty());
        }
    }

    // The listener outlives the time-out: a late answer still signs the user in, and the time-out of
    // an attempt that already succeeded says nothing.
    void lateUserReadyAfterTheTimeoutStillSignsIn()
    {
        LoginController page;
        page.setTimeoutMs(30);
        page.handleGoogleSignIn();
        QTRY_COMPARE(m_notices, QStringList{LoginController::timeoutText()});
        awaitTask(page.handleUserReady(QJsonObject{{"token", testtokens::validToken()}}));
        QVERIFY(m_users->isSignedIn());
        QTRY_COMPARE(routes().currentRoute(), QStringLiteral("/emails")); // a window that keeps its size: after a while
        QCOMPARE(m_notices, QStringList{LoginController::timeoutText()});
    }

    void timeoutAfterASuccessSaysNothing()
    {
        LoginController page;
        page.setTimeoutMs(50);
        page.handleGoogleSignIn();
        awaitTask(page.handleUserReady(QJsonObject{{"token", testtokens::validToken()}}));
        QTest::qWait(120);
        QVERIFY(m_notices.isEmpty());
        QTRY_COMPARE(routes().currentRoute(), QStringLiteral("/emails"));
    }

    void offDesktopTheWindowIsLeftAlone()
    {
        system::setDesktopPlatformOverride(false);
        LoginController page;
        awaitTask(page.handleUserReady(QJsonObject{{"token", testtokens::validToken()}}));
        QCOMPARE(routes().currentRoute(), QStringLiteral("/emails"));
        QTest::qWait(10);
        QVERIFY(m_platform->windowControl.calls.isEmpty());
    }

    void otherProvidersAreRefused()
    {
        LoginController page;
        page.handleUnavailableProvider();
        QCOMPARE(m_notices, QStringList{QStringLiteral("Only GMAIL is available at the moment.")});
        QVERIFY(!page.isLoggingIn());
        QVERIFY(m_platform->urlOpener.opened.isEmpty());
    }

    void importOpensTheConsentScreenForTheStoredSession()
    {
        const QString token = testtokens::validToken();
        m_platform->secureStore.entries[user::SessionTokenStore::key()] = token;
        QVERIFY(awaitTask(ImportEmailController::importGoogleEmailsSteps()));
        QVERIFY(m_emails->isLoading()); // until the live channel reports the outcome
        QCOMPARE(m_platform->urlOpener.opened.size(), 1);
        const QJsonObject state = stateOf(m_platform->urlOpener.opened.first());
        QCOMPARE(state.value(u"action").toString(), QStringLiteral("email"));
        QCOMPARE(state.value(u"jwt").toString(), token);
        QVERIFY(m_notices.isEmpty());
    }

    // Without a way to finish, the dialog must not keep its progress box for ever.
    void importThatCannotStartClearsTheLoadingState_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("storeAvailable");
        QTest::addColumn<bool>("openerAnswer");
        QTest::addColumn<QString>("notice");
        QTest::newRow("no stored session") << false << true << true << ImportEmailController::noSessionText();
        QTest::newRow("no secure storage") << true << false << true << ImportEmailController::noSessionText();
        QTest::newRow("browser refused") << true << true << false << ImportEmailController::notOpenedText();
    }

    void importThatCannotStartClearsTheLoadingState()
    {
        QFETCH(bool, stored);
        QFETCH(bool, storeAvailable);
        QFETCH(bool, openerAnswer);
        QFETCH(QString, notice);
        if (stored)
            m_platform->secureStore.entries[user::SessionTokenStore::key()] = testtokens::validToken();
        m_platform->secureStore.available = storeAvailable;
        m_platform->urlOpener.answer = openerAnswer;
        m_notices.clear();
        QVERIFY(!awaitTask(ImportEmailController::importGoogleEmailsSteps()));
        QVERIFY(!m_emails->isLoading());
        QVERIFY(!m_notices.isEmpty());
        QCOMPARE(m_notices.last(), notice);
    }

    void hotmailIsRefused()
    {
        ImportEmailController dialog;
        dialog.handleHotmail();
        QCOMPARE(m_notices, QStringList{QStringLiteral("Only Gmail is available at the moment")});
        QVERIFY(!m_emails->isLoading());
    }
};

QTEST_MAIN(SignInTest)
#include "tst_sign_in.moc"
