#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tovira::user {

// The one secure-store entry "jwt" that holds the session token. It lives only in the platform's
// secret storage: when that storage is unavailable the token is neither read nor kept anywhere else,
// and the user is told once per run what is missing.
class SessionTokenStore
{
public:
    static QString key() { return QStringLiteral("jwt"); }

    // The stored token, or nothing when there is none or the storage cannot be read.
    static QCoro::Task<std::optional<QString>> read();
    // Starts a read before anyone asks (the start's, so that the keyring's round trips go on while
    // the root view loads): the reads that follow take its answer instead of asking the storage
    // again, until forgetReadAhead, or a write or a removal, drops it.
    static void readAhead();
    static void forgetReadAhead();
    // True when the token was stored.
    static QCoro::Task<bool> write(QString token);
    // True when the entry is gone (or was never there).
    static QCoro::Task<bool> remove();

    // The notice shown when there is no usable secret storage; it names what is missing.
    static QString unavailableNoticeText();
    // Lets the next unavailable answer show the notice again; for tests.
    static void resetUnavailableNotice();
};

} // namespace tovira::user
