#pragma once

#include "DevBackend.h"
#include "FakePlatform.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class QQuickItem;
class QQuickWindow;

namespace tovira::email {
class EmailService;
}
namespace tovira::text_editor {
class TextEditorController;
}

// Every item under `root` (itself included) that `match` accepts, depth first.
QList<QQuickItem *> itemsUnder(QQuickItem *root, const std::function<bool(QQuickItem *)> &match);

// The base of the tests that run the whole program, signed in, against the dev backend and work it
// through its window. A test starts it once in initTestCase() with startSignedIn() and showWindow(),
// and ends it in cleanupTestCase() with stopApp(); its functions share the one running program.
class AppEndToEndTest : public QObject
{
    Q_OBJECT

protected:
    // Starts the dev backend with these options and then the program as it starts for real: the
    // backend's session token in the keyring, its .env as the configuration, the app's own start-up.
    // Empty when the program reached its first route, else what failed.
    QString startSignedIn(const QStringList &backendOptions);
    // Places, sizes and shows the window as a desktop would (the fake window control only records
    // what the program asks of it); false when it was not shown and active in time.
    bool showWindow();
    // Waits until the list holds every message the backend has.
    bool waitForWholeMailbox();
    void stopApp();

    QQuickWindow *window() const;
    tovira::email::EmailService *mail() const;
    tovira::text_editor::TextEditorController *editor() const;

    // The first visible item of that name on screen (or under `under`).
    QQuickItem *named(const QString &name, QQuickItem *under = nullptr) const;
    // The same, once it stays where the window draws it: parts made in the frames after the first
    // (the folder menu, the message panel) may stand elsewhere for a few frames on a slow build, and a
    // click aimed at them then lands elsewhere. Null when it did not show or settle within `ms`.
    QQuickItem *settled(const QString &name, int ms = 20000);

    // The message's row in the list model of the shown folder, or -1.
    int rowOf(const QString &id) const;

    // Messages of the backend's mailbox that pass `keep`, in the order it lists them.
    QList<QJsonObject> backendEmails(const std::function<bool(const QJsonObject &)> &keep);
    // The mail requests with this method to exactly this path, oldest first.
    QJsonArray requestsFor(const QString &method, const QString &path);

    // A file with these bytes in the test's own folder; its path.
    QString file(const QString &name, const QByteArray &bytes);
    // Drops files from the desktop onto the item, as a file manager does, and waits for the drop
    // frame to come and go.
    void dropFiles(QQuickItem *onto, const QStringList &paths);

    DevBackend m_backend;
    std::unique_ptr<FakePlatform> m_platform;
    QTemporaryDir m_dir;
    QString m_token; // the session the program signed in with
};
