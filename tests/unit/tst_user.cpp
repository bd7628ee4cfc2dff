// The user session over the fake secure store: reading the stored token at start, replacing and
// forgetting it, the start-up decision, an unavailable store, and what views see.

#include "AwaitTask.h"
#include "FakePlatform.h"
#include "TestTokens.h"
#include "layout/ToviraSnackbar.h"
#include "startup/AppStartup.h"
#include "domain/system/DotEnv.h"
#include "domain/system/ServiceRegistry.h"
#include "domain/user/SessionTokenStore.h"
#include "domain/user/UserService.h"
#include "routes/RouteService.h"

#include <QCoroTask>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tovira;
using user::SessionTokenStore;
using user::UserService;

namespace {

// How the stored entry looks before the session reads it.
enum class Stored { Nothing, Valid, Expired, Garbage, NoExp, Empty, MissingFirstName, NoAccounts };

// Gives the token text to place in the store for a case. No value means no entry at all, while
// Empty gives a null QString inside the optional, so an entry exists but holds no text.
std::optional<QString> storedToken(Stored stored)
{
    switch (stored) {
    case Stored::Nothing:
        return std::nullopt;
    case Stored::Valid:
        return testtokens::validToken({"first@gmail.com", "second@gmail.com"});
    case Stored::Expired:
        // Expired a minute ago and otherwise well formed, so the expiry is the only reason left to
        // refuse it.
        return testtokens::token(testtokens::payload(QDateTime::currentSecsSinceEpoch() - 60));
    case Stored::Garbage:
        return QStringLiteral("not-a-token");
    case Stored::NoExp: {
        // The 0 is only a placeholder: the key it fills is removed on the next line.
        QJsonObject payload = testtokens::payload(0);
        payload.remove(QStringLiteral("exp"));
        return testtokens::token(payload);
    }
    case Stored::Empty:
        return QString();
    case Stored::MissingFirstName: {
        QJsonObject payload = testtokens::payload(testtokens::inOneHour());
        // toObject() returns a copy, so the edited user has to be inserted into the payload again
        // to have an effect.
        QJsonObject user = payload.value(QStringLiteral("user")).toObject();
        user.remove(QStringLiteral("first_name"));
        payload.insert(QStringLiteral("user"), user);
        return testtokens::token(payload);
    }
    case Stored::NoAccounts:
        return testtokens::validToken({});
    }
    return std::nullopt;
}

// Keeps the texts of the error notices in the order they were requested. The signal's first
// argument is the kind of notice and its second the text.
QStringList errorNotices(const QSignalSpy &spy)
{
    QStringList texts;
    for (const QList<QVariant> &call : spy) {
        if (call.at(0).toInt() == api::ToviraSnackbar::Error)
            texts << call.at(1).toString();
    }
    return texts;
}

} // namespace

// The data tables carry Stored inside QVariants, which needs a meta type. The macro specialises a
// template of the global namespace, so it stands outside the anonymous one.
Q_DECLARE_METATYPE(Stored)

class UserTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakePlatform> m_platform;

    // Puts the entry straight into the fake's map, past SessionTokenStore, so the preparation adds
    // nothing to the call log that tests compare.
    void store(Stored stored)
    {
        if (const std::optional<QString> token = storedToken(stored))
            m_platform->secureStore.entries[SessionTokenStore::key()] = *token;
    }

    std::optional<QString> entry() const
    {
        // Looked up with find because indexing would create the missing entry. An absent entry
        // gives no value and an empty one gives an empty string, so a before-and-after comparison
        // notices a removal.
        const auto it = m_platform->secureStore.entries.find(SessionTokenStore::key());
        return it == m_platform->secureStore.entries.end() ? std::nullopt
                                                           : std::optional<QString>(it->second);
    }

private slots:
    // The root view must go before the application object does.
    void cleanupTestCase() { system::AppStartup::releaseRootView(); }

    void init()
    {
        resetApplicationState();
        // The notice flag and the read-ahead answer belong to the class, not to an instance, and
        // would outlive a test. Without these resets the single notice or the exact call lists
        // expected below would depend on which test ran before.
        SessionTokenStore::resetUnavailableNotice();
        SessionTokenStore::forgetReadAhead();
        m_platform = std::make_unique<FakePlatform>();
        m_platform->secureStore.deferred = true; // a keyring answers later, on the event loop
    }

    void cleanup()
    {
        // There is a root window only once a test has gone through the real start-up; for the
        // others the pointer is null.
        if (auto *window = system::AppStartup::rootWindow())
            window->hide();
        // The state is reset while the fake platform still exists, and the platform goes last.
        resetApplicationState();
        m_platform.reset();
    }

    void readingTheStoredSession_data()
    {
        QTest::addColumn<Stored>("stored");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("selected");
        QTest::newRow("nothing stored") << Stored::Nothing << false << "";
        QTest::newRow("valid") << Stored::Valid << true << "first@gmail.com";
        // Being signed in does not depend on a linked account: the user is accepted and the
        // selected address stays empty.
        QTest::newRow("valid, no linked account") << Stored::NoAccounts << true << "";
        QTest::newRow("expired") << Stored::Expired << false << "";
        QTest::newRow("undecodable") << Stored::Garbage << false << "";
        QTest::newRow("no exp") << Stored::NoExp << false << "";
        QTest::newRow("empty entry") << Stored::Empty << false << "";
        QTest::newRow("user lacks first_name") << Stored::MissingFirstName << false << "";
    }

    // The start step (fetchUser), getUserFromSharedPreferences and the start-up decision agree.
    void readingTheStoredSession()
    {
        QFETCH(Stored, stored);
        QFETCH(bool, signedIn);
        QFETCH(QString, selected);
        store(stored);
        const std::optional<QString> before = entry();

        // The registry takes ownership and hands back a plain pointer. Registering is enough to
        // start the read; nothing below asks for it.
        auto *service = system::ServiceRegistry::instance().put(
            std::make_unique<UserService>(std::make_unique<auth::JwtService>()));
        // Attaching the spy after the registration misses nothing, because the deferred store
        // answers only once the event loop runs.
        QSignalSpy userChanged(service, &UserService::currentUserChanged);
        QTRY_VERIFY(!m_platform->secureStore.calls.isEmpty());
        // A fixed wait, since the refused tokens emit no signal that could be waited for.
        QTest::qWait(20); // the deferred answer and the decoding
        QCOMPARE(service->isSignedIn(), signedIn);
        QCOMPARE(userChanged.size(), signedIn ? 1 : 0);
        QCOMPARE(service->selectedAccountEmail(), selected);
        QCOMPARE(entry(), before); // reading never removes, not even an expired or broken token

        // The second way to the same token gives a user by value, so it is compared by content
        // with the one the service holds.
        const std::optional<user::User> read = awaitTask(service->getUserFromSharedPreferences());
        QCOMPARE(read.has_value(), signedIn);
        if (read)
            QCOMPARE(*read, *service->currentUser());
        // signedInCheck() returns the decision as a callable; the second pair of parentheses
        // starts it.
        QCOMPARE(awaitTask(system::AppStartup::signedInCheck()()), signedIn);
        QCOMPARE(m_platform->secureStore.calls.filter(QStringLiteral("write")).size(), 0);
    }

    // Follows one service through a first token, a renewed one, the same one again and a broken
    // one. The signal counts add up over the whole test, so the order of the steps matters.
    void updateUserStoresAndKeepsTheChosenAccount()
    {
        UserService service(std::make_unique<auth::JwtService>());
        QSignalSpy userChanged(&service, &UserService::currentUserChanged);
        QSignalSpy selectedChanged(&service, &UserService::selectedAccountEmailChanged);

        const QString first = testtokens::validToken({"first@gmail.com", "second@gmail.com"});
        QVERIFY(awaitTask(service.updateUser(first)));
        QCOMPARE(entry(), std::optional<QString>(first));
        QCOMPARE(service.currentUser()->googleInformation.size(), 2);
        // Nothing was chosen before, so the first linked address is taken.
        QCOMPARE(service.selectedAccountEmail(), QStringLiteral("first@gmail.com"));
        QCOMPARE(userChanged.size(), 1);
        QCOMPARE(selectedChanged.size(), 1);

        service.setSelectedAccountEmail(QStringLiteral("second@gmail.com"));
        // New credentials: the user is replaced, the chosen sending account stays. No expiry check.
        const QString renewed =
            testtokens::token(testtokens::payload(1, {"third@gmail.com", "second@gmail.com"}));
        // The expiry is 1, one second after the epoch and long past, yet the update succeeds: only
        // reading the stored session looks at the time.
        QVERIFY(awaitTask(service.updateUser(renewed)));
        QCOMPARE(entry(), std::optional<QString>(renewed));
        QCOMPARE(service.currentUser()->googleInformation[0].email, QStringLiteral("third@gmail.com"));
        QCOMPARE(service.selectedAccountEmail(), QStringLiteral("second@gmail.com"));
        QCOMPARE(userChanged.size(), 2);

        // The same user again is no change for watchers.
        QVERIFY(awaitTask(service.updateUser(renewed)));
        QCOMPARE(userChanged.size(), 2);

        // A token that does not decode is not stored and leaves the user as it was.
        QVERIFY(!awaitTask(service.updateUser(QStringLiteral("a.b"))));
        QCOMPARE(entry(), std::optional<QString>(renewed));
        QCOMPARE(service.currentUser()->googleInformation[0].email, QStringLiteral("third@gmail.com"));
    }

    // New credentials from the server that are not a session token keep the one that works.
    void newCredentialsThatDoNotDecodeAreNotStored_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("empty") << QString();
        QTest::newRow("plain text") << QStringLiteral("not-a-token");
        QTest::newRow("two parts") << QStringLiteral("a.b");
        // Has the three parts that "a.b" lacks, so it gets past a count of the parts and fails on
        // characters outside the Base64 alphabet.
        QTest::newRow("payload not Base64") << QStringLiteral("a.%%%.c");
        QTest::newRow("payload not JSON") << testtokens::tokenWithPayloadText("hello");
        QJsonObject withoutUser = testtokens::payload(testtokens::inOneHour());
        withoutUser.remove(QStringLiteral("user"));
        QTest::newRow("no user") << testtokens::token(withoutUser);
        QJsonObject withoutExpiry = testtokens::payload(testtokens::inOneHour());
        withoutExpiry.remove(QStringLiteral("exp"));
        // A missing expiry is refused here, although an expiry in the past is accepted by
        // updateUser.
        QTest::newRow("no expiry") << testtokens::token(withoutExpiry);
        // The text before the break is a valid token, so the whole string has to be judged. In an
        // HTTP header the break would begin a second header line.
        QTest::newRow("a line break inside") << testtokens::validToken() + QStringLiteral("\r\nX-Evil: 1");
    }

    void newCredentialsThatDoNotDecodeAreNotStored()
    {
        QFETCH(QString, token);
        UserService service(std::make_unique<auth::JwtService>());
        const QString working = testtokens::validToken({"first@gmail.com"});
        QVERIFY(awaitTask(service.updateUser(working)));
        // Counted after the working token went in. An unchanged count later shows that the bad
        // token never reached the store, rather than being written and then put back.
        const int writes = int(m_platform->secureStore.calls.filter(QStringLiteral("write")).size());

        QVERIFY(!awaitTask(service.updateUser(token)));
        QCOMPARE(entry(), std::optional<QString>(working));
        QCOMPARE(m_platform->secureStore.calls.filter(QStringLiteral("write")).size(), writes);
        QCOMPARE(service.currentUser()->googleInformation[0].email, QStringLiteral("first@gmail.com"));
    }

    void logOutForgetsEverything()
    {
        store(Stored::Valid);
        auto *service = system::ServiceRegistry::instance().put(
            std::make_unique<UserService>(std::make_unique<auth::JwtService>()));
        // The session must be loaded first, or the log-out would have no user to forget. The spy
        // comes after this wait, so its one signal belongs to the log-out alone.
        QTRY_VERIFY(service->isSignedIn());
        QSignalSpy userChanged(service, &UserService::currentUserChanged);
        awaitTask(service->logOut());
        QVERIFY(!entry());
        QVERIFY(!service->isSignedIn());
        QVERIFY(!service->currentUserForViews().isValid());
        QCOMPARE(service->selectedAccountEmail(), QString());
        QCOMPARE(userChanged.size(), 1);
        QVERIFY(!awaitTask(system::AppStartup::signedInCheck()()));
    }

    void aReadAheadAnswersTheReadsThatFollow_data()
    {
        QTest::addColumn<bool>("deferred");
        QTest::addColumn<QString>("between"); // what is done after the read ahead, before the reads
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("read"); // the token the reads give: "stored", "written" or none
        // Four cases for each way of answering, eight rows in all. With nothing in between, one
        // store read serves both later reads; after a write, a removal or a forget, both of them
        // ask the store again.
        for (const bool deferred : {false, true}) {
            const char *when = deferred ? "answered later" : "answered at once";
            QTest::addRow("nothing, %s", when) << deferred << "" << QStringList{"read jwt"} << "stored";
            QTest::addRow("a write, %s", when)
                << deferred << "write" << QStringList{"read jwt", "write jwt", "read jwt", "read jwt"} << "written";
            QTest::addRow("a removal, %s", when)
                << deferred << "remove" << QStringList{"read jwt", "remove jwt", "read jwt", "read jwt"} << "";
            QTest::addRow("forgotten, %s", when)
                << deferred << "forget" << QStringList{"read jwt", "read jwt", "read jwt"} << "stored";
        }
    }

    // The start reads the session while the root view loads: the reads that follow take that answer
    // instead of asking the keyring again, but never over a change made since, and not once forgotten.
    void aReadAheadAnswersTheReadsThatFollow()
    {
        QFETCH(bool, deferred);
        QFETCH(QString, between);
        QFETCH(QStringList, calls);
        QFETCH(QString, read);
        // Replaces the deferred answer set in init(), so that both timings are covered.
        m_platform->secureStore.deferred = deferred;
        store(Stored::Valid);
        const QString stored = entry().value_or(QString());
        const QString other = testtokens::validToken({"other@gmail.com"});
        // For the removal this is a null string, equal to what value_or gives when no token is
        // read.
        const QString expected = read == QLatin1String("stored") ? stored : read == QLatin1String("written") ? other : QString();

        // Not awaited: with a deferred store the answer is still outstanding when the next step
        // runs.
        SessionTokenStore::readAhead();
        if (between == QLatin1String("write"))
            QVERIFY(awaitTask(SessionTokenStore::write(other)));
        else if (between == QLatin1String("remove"))
            QVERIFY(awaitTask(SessionTokenStore::remove()));
        else if (between == QLatin1String("forget"))
            SessionTokenStore::forgetReadAhead();
        // Two reads, the first one possibly waiting for the answer.
        QCOMPARE(awaitTask(SessionTokenStore::read()).value_or(QString()), expected);
        // The second read shows that the answer is kept and not used up by the first.
        QCOMPARE(awaitTask(SessionTokenStore::read()).value_or(QString()), expected);
        QCOMPARE(m_platform->secureStore.calls, calls);
        SessionTokenStore::forgetReadAhead();
    }

    // No secret storage: one notice that says what is missing, signed out, and the token kept nowhere.
    void unavailableStorageKeepsTheUserSignedOut()
    {
        // Set before the service is registered, because the registration already reads the store.
        m_platform->secureStore.available = false;
        QSignalSpy notices(&api::ToviraSnackbar::instance(), &api::ToviraSnackbar::requested);
        auto *service = system::ServiceRegistry::instance().put(
            std::make_unique<UserService>(std::make_unique<auth::JwtService>()));
        QVERIFY(!awaitTask(system::AppStartup::signedInCheck()()));
        const QString token = testtokens::validToken();
        // The token itself is valid; the update reports failure because it could not be stored.
        QVERIFY(!awaitTask(service->updateUser(token)));
        awaitTask(service->logOut());
        QTest::qWait(20);

        QVERIFY(!service->isSignedIn());
        QCOMPARE(errorNotices(notices), QStringList{SessionTokenStore::unavailableNoticeText()});
        QVERIFY(SessionTokenStore::unavailableNoticeText().contains(QStringLiteral("Secret Service")));
        QVERIFY(m_platform->secureStore.entries.empty());
        QVERIFY(m_platform->preferences.values.isEmpty());
        // In order: the registration, the start-up decision, the update and the log-out. Four
        // failed calls, and still just one notice above.
        QCOMPARE(m_platform->secureStore.calls,
                 QStringList({"read jwt", "read jwt", "write jwt", "remove jwt"}));
    }

    void viewsReachTheRegisteredInstance()
    {
        store(Stored::Valid);
        auto *service = system::ServiceRegistry::instance().put(
            std::make_unique<UserService>(std::make_unique<auth::JwtService>()));
        QTRY_VERIFY(service->isSignedIn());
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Tovira
            QtObject {
                property string selected: UserService.selectedAccountEmail
                property string second: UserService.currentUser ? UserService.currentUser.googleInformation[1].email : ""
                property bool signedIn: UserService.signedIn
                function choose(address) { UserService.selectedAccountEmail = address }
            })",
                          QUrl(QStringLiteral("qrc:/test.qml")));
        // The caller owns the created object. Declared after the engine, it is destroyed before
        // it.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        // The factory QML uses for the singleton returns the registered service, not a second one
        // with a session of its own.
        QCOMPARE(UserService::create(&engine, &engine), service);
        QCOMPARE(object->property("selected").toString(), QStringLiteral("first@gmail.com"));
        QCOMPARE(object->property("second").toString(), QStringLiteral("second@gmail.com"));
        QVERIFY(object->property("signedIn").toBool());
        // Functions declared in QML without parameter types take QVariant arguments, so the string
        // is wrapped in one.
        QMetaObject::invokeMethod(object.get(), "choose",
                                  Q_ARG(QVariant, QStringLiteral("second@gmail.com")));
        QCOMPARE(service->selectedAccountEmail(), QStringLiteral("second@gmail.com"));
        awaitTask(service->logOut());
        // Nothing is read again by hand: the bindings follow the change signals. The check of
        // currentUser in the binding for "second" matters here, as there is no user left to index.
        QCOMPARE(object->property("selected").toString(), QString());
        QVERIFY(!object->property("signedIn").toBool());
    }

    void startUpPicksTheRouteFromTheStoredSession_data()
    {
        QTest::addColumn<Stored>("stored");
        QTest::addColumn<QString>("route");
        QTest::newRow("valid") << Stored::Valid << "/emails";
        QTest::newRow("expired") << Stored::Expired << "/login";
        QTest::newRow("undecodable") << Stored::Garbage << "/login";
        QTest::newRow("nothing") << Stored::Nothing << "/login";
    }

    // The whole start-up with the session's own decision (not a test stand-in).
    void startUpPicksTheRouteFromTheStoredSession()
    {
        QFETCH(Stored, stored);
        QFETCH(QString, route);
        store(stored);
        const std::optional<QString> before = entry();
        QTemporaryDir dir;
        QFile env(dir.filePath(QStringLiteral(".env")));
        QVERIFY(env.open(QIODevice::WriteOnly));
        // A loopback address, so the start-up contacts no outside server.
        env.write("API_URL=http://127.0.0.1:9\n");
        // Closing flushes the text to disk before the start-up reads the file.
        env.close();
        qputenv("TOVIRA_ENV_FILE", env.fileName().toLocal8Bit());

        // Empty until the start-up ends, which keeps "not finished yet" apart from "finished with
        // false".
        std::optional<bool> started;
        QCoro::connect(system::AppStartup::run({}), this, [&](bool ok) { started = ok; });
        QTRY_VERIFY_WITH_TIMEOUT(started.has_value(), 10000);
        qunsetenv("TOVIRA_ENV_FILE");
        QVERIFY(*started);
        QCOMPARE(routes::RouteService::instance().currentRoute(), route);
        auto *service = system::ServiceRegistry::instance().find<UserService>();
        // The expected state follows from the route: signed in for /emails, signed out for /login.
        // It is retried because the service may finish its own read after the route is chosen.
        QTRY_COMPARE(service->isSignedIn(), route == QLatin1String("/emails"));
        QCOMPARE(entry(), before);
        QTest::qWait(100); // the window requests start-up does not wait for
    }
};

// The start-up test shows a window, so a full application object is needed and the variant without
// a GUI would not do.
QTEST_MAIN(UserTest)
#include "tst_user.moc"
