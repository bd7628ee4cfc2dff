// Sign-in and account import against the dev backend, offscreen: the real login page (QML) with its
// live channel, the backend's control API playing Google's part, the platform fakes for the desktop.

#include "AwaitTask.h"
#include "DevBackend.h"
#include "FakePlatform.h"
#include "InMemoryEmailStore.h"
#include "domain/api/ApiService.h"
#include "layout/ToviraSnackbar.h"
#include "domain/auth/JwtService.h"
#include "domain/email/EmailService.h"
#include "domain/live/LiveSocket.h"
#include "domain/system/DotEnv.h"
#include "domain/system/Platform.h"
#include "domain/system/ServiceRegistry.h"
#include "domain/user/SessionTokenStore.h"
#include "domain/user/UserService.h"
#include "pages/email/import/ImportEmailController.h"
#include "pages/login/LoginController.h"
#include "routes/RouteService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUrlQuery>

using namespace tovira;
using pages::LoginController;

// One backend process serves the whole class, while the platform fakes, services and QML engine
// are made anew for each test. A sign-in runs from the button to a URL caught by the fake opener,
// from there through finishConsent() to the backend, and back to the page over its live channel.
// That last step is asynchronous, so its effects are awaited with the QTRY macros.
class SignInFlowTest : public QObject
{
    Q_OBJECT

    DevBackend m_backend;
    // Replaced in init() and released last in cleanup(), after the engine and the application
    // state that may still use the fakes.
    std::unique_ptr<FakePlatform> m_platform;
    // EmailService gets a plain pointer to this store, so it has to outlive the service. As a
    // direct member it does, and init() does not replace it.
    InMemoryEmailStore m_store;
    std::unique_ptr<QQmlEngine> m_engine;
    // Both services belong to the ServiceRegistry. These pointers are set again in each init() and
    // must not be used once cleanup() has reset the application state.
    user::UserService *m_users = nullptr;
    email::EmailService *m_emails = nullptr;
    // Snackbar texts since init(), in order. Tests compare the whole list, so an unexpected or
    // repeated notice fails them too.
    QStringList m_notices;

    // An answer that is not a JSON object becomes an empty one, so a missing field reads as 0 or
    // an empty string.
    QJsonObject control(const QByteArray &method, const QString &path, const QJsonObject &body = {})
    {
        return m_backend.control(method, path, body).toObject();
    }

    // Counts the connections as the backend sees them, which can lag behind the client, so callers
    // poll it. No entry for "/" reads as 0.
    int rootConnections() { return control("GET", "status").value("connections").toObject().value("/").toInt(); }

    // The login page as the router places it.
    std::unique_ptr<QQuickItem> placeLoginPage(int timeoutMs = LoginController::DefaultTimeoutMs)
    {
        // Initial properties are set before the component is completed, so a short timeoutMs is
        // already in place when the page starts up.
        QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Tovira/pages/login/LoginPage.qml")));
        std::unique_ptr<QObject> object(component.createWithInitialProperties(
            {{"width", 400}, {"height", 600}, {"timeoutMs", timeoutMs}}));
        // The QtTest checks return without a value and cannot be used in a function that returns
        // the page, so a QML error ends the run here with its text.
        if (!object)
            qFatal("LoginPage: %s", qPrintable(component.errorString()));
        // The caller owns the page; removingThePageClosesItsChannel() relies on being able to
        // destroy it at a chosen moment.
        return std::unique_ptr<QQuickItem>(qobject_cast<QQuickItem *>(object.release()));
    }

    // The pointer is read from a property of the page and must not be kept after the page is
    // destroyed.
    static LoginController *controllerOf(QQuickItem *page)
    {
        return page->property("controller").value<LoginController *>();
    }

    // What the page shows: "loginForm" or "loginLoading".
    static QString shown(QQuickItem *page)
    {
        // With nothing loaded this gives an empty string, so a comparison fails with a readable
        // message instead of following a null pointer.
        auto *content = page->findChild<QObject *>(QStringLiteral("loginContent"));
        auto *item = content ? content->property("item").value<QObject *>() : nullptr;
        return item ? item->objectName() : QString();
    }

    // The consent screen's redirect back to the backend with the state of the URL the client opened,
    // as the browser makes it; the backend reads and checks the state as the real one does.
    int finishConsent(const QUrl &opened, const QString &query = QStringLiteral("code=dev-code"))
    {
        // The state is JSON, so it is decoded out of one URL and encoded again for the next;
        // otherwise an & or # in it would cut the query short. Both values go in with one arg()
        // call, so percent sequences in them are not taken for place markers.
        const QString state = QUrlQuery(opened).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
        return m_backend.visit(QStringLiteral("/auth/google/callback?%1&state=%2")
                                   .arg(query, QString::fromLatin1(QUrl::toPercentEncoding(state))));
    }

    // Raises the button's clicked signal directly, which needs neither mouse events nor a window.
    // The handlers run before this returns, so their immediate effects can be checked on the next
    // line.
    static void press(QQuickItem *page, const char *name)
    {
        auto *button = page->findChild<QObject *>(QString::fromLatin1(name));
        QVERIFY2(button, name);
        QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
    }

private slots:
    void initTestCase()
    {
        // Sign-in and import succeed only with the state of the consent URL the client opened.
        const QString failure = m_backend.start({"--messages", "20"});
        // An empty text means the backend has started; otherwise it is the reason, shown as the
        // failure message.
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void cleanupTestCase()
    {
        m_backend.stop();
    }

    // The order matters: the fakes exist before the application state is reset, and the settings
    // are loaded before the services that use the backend are built. The backend is reset as well
    // because it outlives the single test.
    void init()
    {
        m_platform = std::make_unique<FakePlatform>();
        resetApplicationState();
        control("POST", "reset");
        system::setDesktopPlatformOverride(true);
        // The one arg() call fills both %1 markers, so the API and the live channel go to the same
        // local backend. The client id is looked for again in the consent URL.
        QVERIFY(system::DotEnv::instance().load(
            QStringLiteral("API_URL=%1\nWEB_SOCKET_URL=%1\nGOOGLE_CLIENT_ID=dev-client\n").arg(m_backend.base())));
        auto &registry = system::ServiceRegistry::instance();
        m_emails = registry.put(std::make_unique<email::EmailService>(&m_store, std::make_unique<api::ApiService>()));
        m_users = registry.put(std::make_unique<user::UserService>(std::make_unique<auth::JwtService>()));
        // Starts each test from a single known route, which the later checks of currentRoute() and
        // depth() build on.
        routes::RouteService::instance().resetTo(QStringLiteral("/login"));
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_notices.clear();
        // The snackbar is shared by all tests. Without the disconnect in cleanup() each init()
        // would add another connection, and a notice would be listed twice from the second test
        // on.
        connect(&api::ToviraSnackbar::instance(), &api::ToviraSnackbar::requested, this,
                [this](int, const QString &text) { m_notices << text; });
        // Events still queued from the setup run first and their window calls are then dropped, so
        // a call seen later comes from the test itself.
        QTest::qWait(5);
        m_platform->windowControl.calls.clear();
    }

    void cleanup()
    {
        disconnect(&api::ToviraSnackbar::instance(), nullptr, this, nullptr);
        // QML objects may still refer to the services, so the engine goes first. The short wait
        // lets pending events run before the services and then the fakes are taken away.
        m_engine.reset();
        QTest::qWait(5);
        resetApplicationState();
        m_platform.reset();
    }

    void gmailSignInLandsInTheMailbox()
    {
        auto page = placeLoginPage();
        LoginController *login = controllerOf(page.get());
        // The outcome of a sign-in arrives over this channel, so the button is pressed only once
        // it is connected. The first half of the condition covers a socket that has not been
        // created yet.
        QTRY_VERIFY(login->socket() && login->socket()->isConnected());

        press(page.get(), "gmailButton");
        QVERIFY(login->isLoggingIn());
        QCOMPARE(shown(page.get()), QStringLiteral("loginLoading"));
        QCOMPARE(m_platform->urlOpener.opened.size(), 1);
        QCOMPARE(QUrlQuery(m_platform->urlOpener.opened.first()).queryItemValue("client_id"), QStringLiteral("dev-client"));

        // A sign-in without a state is turned down with a message about it, which shows that the
        // success below depends on the state in the URL the client opened.
        QVERIFY(control("POST", "sign-in").value("message").toString().contains("state"));
        QCOMPARE(finishConsent(m_platform->urlOpener.opened.first()), 200);
        QTRY_COMPARE(routes::RouteService::instance().currentRoute(), QStringLiteral("/emails"));
        // Depth 1 means the mailbox took the place of the login route, so there is no way back to
        // the login page.
        QCOMPARE(routes::RouteService::instance().depth(), 1);
        QVERIFY(m_users->isSignedIn());
        // The expected accounts are read from the backend, so the test does not depend on which
        // ones it is set up with.
        const QJsonArray accounts = control("GET", "status").value("user").toObject().value("google_information").toArray();
        QCOMPARE(m_users->currentUser()->googleInformation.size(), accounts.size());
        QCOMPARE(m_users->currentUser()->googleInformation.first().email, accounts.first().toObject().value("email").toString());
        QVERIFY(!m_platform->secureStore.entries[user::SessionTokenStore::key()].isEmpty());
        // The window change may come after the route change, so it is waited for. init() emptied
        // the list of calls, so this one belongs to the sign-in.
        QTRY_VERIFY(m_platform->windowControl.calls.contains(QStringLiteral("resizable 1")));
        QCOMPARE(m_platform->windowControl.size, QSize(1450, 800));
        QVERIFY(m_notices.isEmpty());
    }

    // Three ways to end without a session: one through the consent redirect, two through a sign-in
    // event whose token is false or null.
    void signInWithoutATokenFails_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("consent refused") << "refused";
        QTest::newRow("no token") << "none";
        QTest::newRow("null token") << "null";
    }

    void signInWithoutATokenFails()
    {
        QFETCH(QString, how);
        auto page = placeLoginPage();
        LoginController *login = controllerOf(page.get());
        QTRY_VERIFY(login->socket() && login->socket()->isConnected());
        press(page.get(), "gmailButton");
        if (how == QLatin1String("refused")) {
            QCOMPARE(finishConsent(m_platform->urlOpener.opened.first(), QStringLiteral("error=access_denied")), 200);
        } else {
            // The other two rows post the event without a state, so the backend has to be told not
            // to ask for one.
            control("POST", "require-state", {{"on", false}});
            const QJsonValue token = how == QLatin1String("null") ? QJsonValue(QJsonValue::Null) : QJsonValue(false);
            // One delivery proves that the page was sent the event, so the sign-in ended on an
            // answer without a token and not for lack of one.
            QCOMPARE(control("POST", "sign-in", {{"token", token}}).value("delivered").toInt(), 1);
        }
        QTRY_COMPARE(m_notices, QStringList{LoginController::failedText()});
        QVERIFY(!login->isLoggingIn());
        QCOMPARE(shown(page.get()), QStringLiteral("loginForm"));
        QVERIFY(!m_users->isSignedIn());
        QCOMPARE(routes::RouteService::instance().currentRoute(), QStringLiteral("/login"));
    }

    void lateUserReadyAfterTheTimeoutStillSignsIn()
    {
        // With 100 ms the timeout passes before any consent is given. It brings back the form and
        // a notice but must leave the channel listening.
        auto page = placeLoginPage(100);
        LoginController *login = controllerOf(page.get());
        QTRY_VERIFY(login->socket() && login->socket()->isConnected());
        press(page.get(), "gmailButton");
        QTRY_COMPARE(m_notices, QStringList{LoginController::timeoutText()});
        QCOMPARE(shown(page.get()), QStringLiteral("loginForm"));

        // The URL from the first press is still good, so the user need not press the button again.
        QCOMPARE(finishConsent(m_platform->urlOpener.opened.first()), 200);
        QTRY_COMPARE(routes::RouteService::instance().currentRoute(), QStringLiteral("/emails"));
        QVERIFY(m_users->isSignedIn());
    }

    // The page's connection lives exactly as long as the page.
    void removingThePageClosesItsChannel()
    {
        auto page = placeLoginPage();
        QTRY_VERIFY(controllerOf(page.get())->socket()->isConnected());
        // The client can count itself connected before the backend lists it, so the start value of
        // 1 is awaited; without it the later 0 would prove nothing.
        QTRY_COMPARE(rootConnections(), 1);
        page.reset();
        QTRY_COMPARE(rootConnections(), 0);
        // A state is sent along because a request without one is refused; the 0 then means that
        // nobody was listening.
        QCOMPARE(control("POST", "sign-in", {{"state", R"({"action":"login","jwt":""})"}}).value("delivered").toInt(), 0);
        // That nothing happens cannot be polled for, so a fixed time is given in which a wrong
        // sign-in would show.
        QTest::qWait(50);
        QVERIFY(!m_users->isSignedIn());
    }

    // The dialog over a real window: its entries, the progress box while the mailbox is loading, and
    // the way back to the entries.
    void importDialogFollowsTheLoadingState()
    {
        // The import takes its session from the secure store, so a token from the backend is put
        // there without going through the login page.
        m_platform->secureStore.entries[user::SessionTokenStore::key()] = control("POST", "token").value("token").toString();
        QQuickWindow window;
        window.resize(800, 600);
        QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Tovira/pages/email/import/ImportEmailButton.qml")));
        std::unique_ptr<QQuickItem> button(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(button, qPrintable(component.errorString()));
        // This sets only the visual parent; the unique_ptr still owns the button and, declared
        // after the window, destroys it first.
        button->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(button->property("label").toString(), QStringLiteral("Import Email"));

        QVERIFY(QMetaObject::invokeMethod(button.get(), "clicked"));
        auto *modal = button->property("modal").value<QObject *>();
        QVERIFY(modal);
        // A popup counts as opened only when its enter transition is over, so this is awaited.
        QTRY_VERIFY(modal->property("opened").toBool());
        QVERIFY(modal->property("modal").toBool());
        auto item = [modal](const char *name) { return modal->findChild<QObject *>(QString::fromLatin1(name)); };
        // "importChoices" (the entries) or "importProgress".
        auto shows = [&item]() {
            // The content is looked up on each call because it is exchanged when the loading state
            // changes; a kept pointer could outlive its object.
            auto *content = item("importContent")->property("item").value<QObject *>();
            return content ? content->objectName() : QString();
        };
        QCOMPARE(shows(), QStringLiteral("importChoices"));

        QVERIFY(QMetaObject::invokeMethod(item("addHotmailButton"), "clicked"));
        // This entry only shows a notice. The single opened URL counted after the next press also
        // shows that it opened no page.
        QCOMPARE(m_notices, QStringList{pages::ImportEmailController::onlyGmailText()});
        QVERIFY(!m_emails->isLoading());

        QVERIFY(QMetaObject::invokeMethod(item("addGmailButton"), "clicked"));
        QTRY_COMPARE(m_platform->urlOpener.opened.size(), 1);
        QVERIFY(m_emails->isLoading());
        QTRY_COMPARE(shows(), QStringLiteral("importProgress"));

        m_emails->setIsLoading(false); // the live channel reported the outcome
        QTRY_COMPARE(shows(), QStringLiteral("importChoices"));
        QVERIFY(modal->property("opened").toBool()); // the dialog stays open throughout

        // The entries were replaced by the progress box and loaded again, so they are fetched anew
        // before the close button is looked up in them.
        auto *entries = item("importContent")->property("item").value<QObject *>();
        QVERIFY(QMetaObject::invokeMethod(entries->findChild<QObject *>(QStringLiteral("importCloseButton")), "clicked"));
        // A popup stops being opened when its exit transition starts and stops being visible when
        // that ends, so both are awaited.
        QTRY_VERIFY(!modal->property("opened").toBool());
        QTRY_VERIFY(!modal->property("visible").toBool());
    }

    // The import's round trip. The mail page owns the connection that hears the outcome; here a
    // stand-in does what that page does with the three events.
    void importDeliversMailAndNewCredentials()
    {
        const QString token = control("POST", "token").value("token").toString();
        QVERIFY(awaitTask(m_users->updateUser(token)));
        // The count after signing in is the base for the check that the import adds exactly one
        // account.
        const qsizetype accountsBefore = m_users->currentUser()->googleInformation.size();
        live::LiveSocket mailPage(m_backend.base());
        // Loading ends only after the save has finished. The test relies on this order: once
        // isLoading() is false, the four messages can be counted without another wait.
        mailPage.on(QStringLiteral("imported-emails"), [this](const QJsonValue &payload) {
            QCoro::connect(m_emails->saveEmails(payload.toObject().value("emails").toArray()), this,
                           [this] { m_emails->setIsLoading(false); });
        });
        // This event carries the new session token as a plain string. Its update runs
        // independently of the save, so its effects are awaited separately at the end.
        mailPage.on(QStringLiteral("update-user-credentials"), [this](const QJsonValue &payload) {
            QCoro::connect(m_users->updateUser(payload.toString()), this, [](bool) {});
        });
        QTRY_VERIFY(mailPage.isConnected());

        QVERIFY(awaitTask(pages::ImportEmailController::importGoogleEmailsSteps()));
        QVERIFY(m_emails->isLoading());
        const QUrl opened = m_platform->urlOpener.opened.last();
        // The state is a JSON object whose jwt is the current session, which ties the answer from
        // the consent screen to the signed-in user.
        const QJsonObject state = QJsonDocument::fromJson(
            QUrlQuery(opened).queryItemValue("state", QUrl::FullyDecoded).toUtf8()).object();
        QCOMPARE(state.value("jwt").toString(), token);

        const QJsonObject answer = control("POST", "import", {{"count", 4}, {"state", opened.toString()}});
        QCOMPARE(answer.value("delivered").toInt(), 1);
        QTRY_VERIFY(!m_emails->isLoading());
        QCOMPARE(m_emails->emails()->count(), 4);
        // The stored token has to become the new one from the answer, not stay the one the import
        // began with.
        QTRY_COMPARE(m_platform->secureStore.entries[user::SessionTokenStore::key()], answer.value("token").toString());
        QTRY_COMPARE(m_users->currentUser()->googleInformation.size(), accountsBefore + 1);
        mailPage.close();
    }

    // The consent screen comes back for a session the backend no longer accepts: the import ends with
    // "error", and nothing is imported.
    void importWithARevokedSessionIsRefused()
    {
        m_platform->secureStore.entries[user::SessionTokenStore::key()] = control("POST", "token").value("token").toString();
        live::LiveSocket mailPage(m_backend.base());
        // Does both things the test waits for: it shows the backend's text as a notice and ends
        // the loading state.
        mailPage.on(QStringLiteral("error"), [this](const QJsonValue &payload) {
            api::ToviraSnackbar::showErrorSnackbar(payload.toObject().value("message").toString());
            m_emails->setIsLoading(false);
        });
        bool imported = false;
        mailPage.on(QStringLiteral("imported-emails"), [&imported](const QJsonValue &) { imported = true; });
        QTRY_VERIFY(mailPage.isConnected());
        QVERIFY(awaitTask(pages::ImportEmailController::importGoogleEmailsSteps()));
        // The tokens expire only after the consent URL has been opened, so that URL carries a
        // session that was valid when the import began. The callback then answers 401.
        control("POST", "expire-tokens");
        QCOMPARE(finishConsent(m_platform->urlOpener.opened.last()), 401);
        QTRY_VERIFY(!m_emails->isLoading());
        QCOMPARE(m_notices, QStringList{QStringLiteral("Invalid Credentials")});
        // Checked after the error has arrived, so the refusal has already been handled when the
        // flag is read.
        QVERIFY(!imported);
        mailPage.close();
    }

    void errorDuringImportClearsTheProgress()
    {
        m_platform->secureStore.entries[user::SessionTokenStore::key()] = control("POST", "token").value("token").toString();
        live::LiveSocket mailPage(m_backend.base());
        mailPage.on(QStringLiteral("error"), [this](const QJsonValue &payload) {
            const QString message = payload.toObject().value("message").toString();
            // An error without a text still gets a notice. Here the backend sends "Import failed",
            // so that text is shown and not the fallback.
            api::ToviraSnackbar::showErrorSnackbar(message.isEmpty() ? QStringLiteral("Something went wrong.") : message);
            m_emails->setIsLoading(false);
        });
        QTRY_VERIFY(mailPage.isConnected());
        QVERIFY(awaitTask(pages::ImportEmailController::importGoogleEmailsSteps()));
        // Confirms that loading was on before the error is sent; otherwise the wait below would
        // pass without the handler having done anything.
        QVERIFY(m_emails->isLoading());
        QCOMPARE(control("POST", "error", {{"message", "Import failed"}}).value("delivered").toInt(), 1);
        QTRY_VERIFY(!m_emails->isLoading());
        QCOMPARE(m_notices, QStringList{QStringLiteral("Import failed")});
        mailPage.close();
    }
};

// Unlike a guiless test this one creates QML items and a window, so it needs a full GUI
// application.
QTEST_MAIN(SignInFlowTest)
#include "tst_sign_in_flow.moc"
