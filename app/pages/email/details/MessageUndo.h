#pragma once

#include "domain/system/QmlSingleton.h"
#include "domain/email/Email.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace tovira::pages {

// Changes to a message that the user can take back while their notice shows ("Undo" on the notice,
// or Ctrl+Z). The backend has no call that gives a message its old folder back, so a trash, a move
// to the inbox or a deletion changes the list at once and is held: it reaches the store and the
// backend only when its notice has gone without an undo, when another such change comes, or when the
// program ends. A pin or an unpin is sent at once, and taken back by the reverse call.
//
// One change is held at a time: a new one sends the held one at once and takes its notice away.
class MessageUndo : public QObject, public system::ProcessSingleton<MessageUndo>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY canUndoChanged)

public:
    enum class Change { Trash, Move, Delete, Pin, Unpin };

    Q_INVOKABLE void trash(const QString &id);
    Q_INVOKABLE void moveToInbox(const QString &id);
    Q_INVOKABLE void deleteForGood(const QString &id);
    Q_INVOKABLE void pin(const QString &id);
    Q_INVOKABLE void unpin(const QString &id);

    // Takes back the last change, while its notice is still due or showing.
    Q_INVOKABLE void undo();
    bool canUndo() const { return m_held.has_value(); }

    // Sends the held change now, without waiting for it.
    void commitHeld();
    // Sends the held change and runs the event loop until the store and the backend have it, or until
    // `limit` has passed: the program is ending, and nothing the user did may be lost.
    void commitBeforeQuit(std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Sends the held change and ends once the store and the backend have every change, or after
    // `limit`: before a log-out takes the session that the requests need.
    QCoro::Task<> commitAndWait(std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Sends still under way (for tests and the end of the program).
    int sendingCount() const { return m_sending; }

    // Drops the held change without sending it; for tests.
    void clear();

    static QString undoLabel() { return QStringLiteral("Undo"); }
    static QString trashedText() { return QStringLiteral("Email moved to trash."); }
    static QString movedText() { return QStringLiteral("Email moved to inbox."); }
    static QString deletedText() { return QStringLiteral("Email deleted successfully."); }
    static QString pinnedText() { return QStringLiteral("Email pinned."); }
    static QString unpinnedText() { return QStringLiteral("Email unpinned."); }

Q_SIGNALS:
    void canUndoChanged();
    // Every held change that was sent has reached the store and the backend.
    void allSent();

private:
    MessageUndo();
    friend class system::ProcessSingleton<MessageUndo>;

    struct Held
    {
        Change change;
        QString id;
        email::EmailPtr record;
        QStringList oldTags;
        bool wasOpen = false;
        int ticket = 0;
    };

    void retag(const QString &id, const QStringList &tags, Change change, const QString &text);
    void hold(Held held);
    std::optional<Held> take();
    QCoro::Task<> send(Held held);
    QCoro::Task<> sendNow(Held held);
    void sent();

    std::optional<Held> m_held;
    int m_sending = 0;
};

} // namespace tovira::pages
