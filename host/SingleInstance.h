#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One Tovira per user: the first program takes a lock and listens on a local socket in the user's
// runtime directory; a later one finds the lock taken, asks the first over the socket to bring its
// window to the front, and ends.
//
// A local socket rather than a name on the session bus: the program also runs where no session bus
// is (a bare X session, the tests' Xvfb), and the lock is released by the kernel when a program
// crashes, so a socket file left behind is recognised as stale and replaced.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Role {
        First,      // this program runs; activationRequested() tells of later starts
        Activated,  // another program runs and was asked to show its window: end with status 0
        NoAnswer,   // another program holds the lock but does not answer
    };

    // `directory` is a folder only this user can write (the runtime directory); `name` names the lock
    // and socket files in it.
    SingleInstance(QString directory, QString name, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The runtime directory Qt reports for this user.
    static QString userDirectory();

    Role claim();
    QString errorString() const { return m_error; }

Q_SIGNALS:
    void activationRequested();

private:
    bool listen();
    bool askFirstToActivate();

    QString m_directory;
    QString m_name;
    int m_lockFd = -1;
    QLocalServer *m_server = nullptr;
    QString m_error;
};
