// toviractl session show [--reveal] | set [--force] | clear: the session token in the desktop's
// secret storage, the same entry the application reads. `show` prints what the token says and which
// route the next start opens; the token itself only with --reveal. `set` reads the token from standard
// input only: on the command line it would show in the process list to every user of the machine.

#include "Command.h"
#include "TokenPrinting.h"

#include "QtSecureStore.h"
#include "domain/auth/JwtService.h"
#include "domain/email/RecordError.h"
#include "domain/system/AwaitCallback.h"
#include "domain/user/SessionTokenStore.h"
#include "domain/user/User.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTimer>

#include <optional>

namespace {

using tovira::platform::SecureStoreResult;
using tovira::system::awaitCallback;

// Process exit statuses. Usage also covers input that is refused before the store is touched, such
// as a missing or undecodable token; Unavailable sets a machine without secret storage apart from
// a store that failed.
enum Status { Ok = 0, Failed = 1, Usage = 2, Unavailable = 3 };

int reportStoreFailure(const SecureStoreResult &result)
{
    if (result.unavailable) {
        toviractl::printError(QStringLiteral("toviractl session: no secure storage: %1").arg(result.error));
        toviractl::printError(
            QStringLiteral("(the session is never kept anywhere else; nothing was written)"));
        return Unavailable;
    }
    toviractl::printError(QStringLiteral("toviractl session: the secure store failed: %1").arg(result.error));
    return Failed;
}

// True when the payload decodes and yields a user; the user itself is thrown away, since what
// counts is that neither call throws. `why` is written only on false, and exceptions other than
// the two caught here pass on to the caller.
bool decodesAsUser(const QString &token, QString &why)
{
    try {
        tovira::user::User::fromJson(tovira::auth::JwtService().decodePayload(token));
        return true;
    } catch (const tovira::auth::JwtFormatError &error) {
        why = error.message();
    } catch (const tovira::email::RecordError &error) {
        why = error.message();
    }
    return false;
}

// `store` is held by reference across the suspension, so it must outlive the task; session() keeps
// it on its stack until the event loop has ended.
QCoro::Task<int> show(QtSecureStore &store, bool reveal)
{
    const QString key = tovira::user::SessionTokenStore::key();
    auto request =
        awaitCallback<SecureStoreResult>([&store, key](auto done) { store.read(key, std::move(done)); });
    const SecureStoreResult result = co_await request;
    if (!result.ok)
        co_return reportStoreFailure(result);
    // A read that succeeds without a value means there is no entry, which is an answer and not a
    // failure, hence Ok.
    if (!result.value) {
        toviractl::printLine(QStringLiteral("session: none"));
        toviractl::printLine(QStringLiteral("start route: /login"));
        co_return Ok;
    }
    const QString token = *result.value;
    toviractl::printLine(QStringLiteral("session: stored"));
    for (const QString &line : toviractl::describeToken(token))
        toviractl::printLine(line);
    // The same decision start-up makes: a present, readable, unexpired token that yields a user.
    QString why;
    // Both tests must pass for /emails, and a token that isUsable() refuses is not tried as a user
    // at all. `why` is not printed here, because describeToken() has already said above why a
    // token does not decode.
    const bool signedIn = tovira::auth::JwtService().isUsable(token) && decodesAsUser(token, why);
    toviractl::printLine(QStringLiteral("start route: %1")
                             .arg(signedIn ? QStringLiteral("/emails") : QStringLiteral("/login")));
    if (reveal)
        toviractl::printLine(QStringLiteral("token: ") + token);
    co_return Ok;
}

// `token` is taken by value so that the coroutine frame owns it while the write is pending.
QCoro::Task<int> set(QtSecureStore &store, QString token, bool force)
{
    QString why;
    // Decoding runs even with --force, which only lifts the refusal. No expiry test is made here.
    if (!decodesAsUser(token, why) && !force) {
        toviractl::printError(
            QStringLiteral("toviractl session: not a session token (%1); --force stores it anyway").arg(why));
        co_return Usage;
    }
    const QString key = tovira::user::SessionTokenStore::key();
    auto request = awaitCallback<SecureStoreResult>(
        [&store, key, token](auto done) { store.write(key, token, std::move(done)); });
    const SecureStoreResult result = co_await request;
    if (!result.ok)
        co_return reportStoreFailure(result);
    toviractl::printLine(QStringLiteral("session: stored"));
    co_return Ok;
}

QCoro::Task<int> clear(QtSecureStore &store)
{
    const QString key = tovira::user::SessionTokenStore::key();
    auto request =
        awaitCallback<SecureStoreResult>([&store, key](auto done) { store.remove(key, std::move(done)); });
    const SecureStoreResult result = co_await request;
    if (!result.ok)
        co_return reportStoreFailure(result);
    toviractl::printLine(QStringLiteral("session: cleared"));
    co_return Ok;
}

QCoro::Task<int> runSession(QStringList arguments, QtSecureStore &store)
{
    // Both flags are taken out first, wherever they stand, so the size checks below count only the
    // action and its operand: `--force set -` leaves {set, -}, size 2. A flag the action has no
    // use for is ignored, as in `clear --reveal`.
    const bool reveal = arguments.removeAll(QStringLiteral("--reveal")) > 0;
    const bool force = arguments.removeAll(QStringLiteral("--force")) > 0;
    // value(0) gives an empty string for an empty list, which matches no action and ends at the
    // usage message.
    const QString action = arguments.value(0);
    int status = Usage;
    if (action == QLatin1String("show") && arguments.size() == 1) {
        status = co_await show(store, reveal);
        co_return status;
    }
    if (action == QLatin1String("clear") && arguments.size() == 1) {
        status = co_await clear(store);
        co_return status;
    }
    if (action == QLatin1String("set")) {
        // `-` (standard input, said explicitly) is the one argument taken.
        if (arguments.size() > 2 || (arguments.size() == 2 && arguments[1] != QLatin1String("-"))) {
            // `set TOKEN` ends here, before standard input is read or the store is touched.
            toviractl::printError(QStringLiteral("toviractl session set: the token is read from standard input, "
                                                 "never from the command line (where every user sees it)"));
            co_return Usage;
        }
        const std::optional<QString> token = toviractl::readTokenFromStandardInput();
        if (!token) {
            toviractl::printError(QStringLiteral("toviractl session set: no token on standard input"));
            co_return Usage;
        }
        status = co_await set(store, *token, force);
        co_return status;
    }
    toviractl::printError(
        QStringLiteral("usage: toviractl session show [--reveal] | set [--force] < TOKEN | clear"));
    co_return Usage;
}

int session(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tovira"));
    QtSecureStore store;
    int status = Failed;
    // The zero timer starts the task from inside exec(). Started earlier, a task that finishes at
    // once would call exit() with no loop running, which does nothing, and exec() would then not
    // return.
    QTimer::singleShot(0, &app, [&] {
        QCoro::connect(runSession(app.arguments().mid(1), store), &app, [&](int result) {
            // The result travels through `status`; exit() only ends the loop, so its 0 is not the
            // process status.
            status = result;
            QCoreApplication::exit(0);
        });
    });
    QCoreApplication::exec();
    return status;
}

} // namespace

TOVIRACTL_COMMAND(
    session, "session",
    "session show [--reveal] | set [--force] < TOKEN | clear   the session token in the secure store",
    session);
