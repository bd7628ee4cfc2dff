/*
 * Runs the real start-up of the program inside the test process, with a dev backend as a child
 * process and fakes in place of the desktop. startSignedIn() must succeed first, because the
 * window, mail and editor accessors look up what that start-up created. The lookups by object name
 * then give tests something to aim at, while backendEmails() and requestsFor() show the backend's
 * side of the same action. stopApp() takes things down in the reverse direction: view, services,
 * fakes, backend.
 */
#include "AppEndToEndTest.h"

#include "TestFiles.h"

#include "domain/email/EmailService.h"
#include "startup/AppStartup.h"
#include "domain/system/ServiceRegistry.h"
#include "widgets/text_editor/TextEditorController.h"
#include "domain/user/SessionTokenStore.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <optional>

using namespace tovira;

namespace {

void collect(QQuickItem *item, const std::function<bool(QQuickItem *)> &match, QList<QQuickItem *> &found)
{
    // A parent is tested before its children, and a match does not end the descent, so nested
    // matches are all found.
    if (match(item))
        found << item;
    for (QQuickItem *child : item->childItems())
        collect(child, match, found);
}

} // namespace

QList<QQuickItem *> itemsUnder(QQuickItem *root, const std::function<bool(QQuickItem *)> &match)
{
    QList<QQuickItem *> found;
    if (root)
        collect(root, match, found);
    return found;
}

QString AppEndToEndTest::startSignedIn(const QStringList &backendOptions)
{
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder");
    if (const QString failure = m_backend.start(backendOptions); !failure.isEmpty())
        return failure;

    // State left by an earlier run goes before the new fakes are installed. The keyring entry and
    // TOVIRA_ENV_FILE must both be in place before AppStartup::run() below, which starts with
    // them.
    resetApplicationState();
    m_platform = std::make_unique<FakePlatform>();
    m_token = m_backend.token();
    if (m_token.isEmpty())
        return QStringLiteral("the backend gave no session token");
    m_platform->secureStore.entries[user::SessionTokenStore::key()] = m_token;
    QFile env(m_dir.filePath(QStringLiteral(".env")));
    if (!env.open(QIODevice::WriteOnly) || env.write(m_backend.envText().toUtf8()) < 0)
        return QStringLiteral("cannot write ") + env.fileName();
    env.close();
    qputenv("TOVIRA_ENV_FILE", env.fileName().toLocal8Bit());

    // Empty means still running, so a time-out can be told from a start-up that finished with
    // false.
    std::optional<bool> started;
    QCoro::connect(system::AppStartup::run({}), this, [&started](bool ok) { started = ok; });
    if (!QTest::qWaitFor([&] { return started.has_value(); }, 30000))
        return QStringLiteral("the program did not finish starting within 30 s");
    return *started ? QString() : QStringLiteral("the program's start-up failed");
}

bool AppEndToEndTest::showWindow()
{
    window()->setPosition(0, 0);
    window()->resize(1400, 900);
    window()->show();
    window()->requestActivate();
    return QTest::qWaitForWindowExposed(window()) && QTest::qWaitForWindowActive(window());
}

bool AppEndToEndTest::waitForWholeMailbox()
{
    // The total is read once, before the wait, so the list has to reach exactly that number: with
    // 20 messages on the backend, a count of 19 or 21 keeps waiting until the 30 s are over.
    const int total = m_backend.control("GET", QStringLiteral("status")).toObject().value("messages").toInt();
    return QTest::qWaitFor([&] { return mail()->emails()->count() == total; }, 30000);
}

void AppEndToEndTest::stopApp()
{
    // The view goes before the services it shows, and the services before m_platform, whose plugin
    // table points into the object being destroyed.
    system::AppStartup::releaseRootView();
    resetApplicationState();
    m_platform.reset();
    qunsetenv("TOVIRA_ENV_FILE");
    m_backend.stop();
}

QQuickWindow *AppEndToEndTest::window() const
{
    return system::AppStartup::rootWindow();
}

email::EmailService *AppEndToEndTest::mail() const
{
    return system::ServiceRegistry::instance().find<email::EmailService>();
}

text_editor::TextEditorController *AppEndToEndTest::editor() const
{
    return system::ServiceRegistry::instance().find<text_editor::TextEditorController>();
}

QQuickItem *AppEndToEndTest::named(const QString &name, QQuickItem *under) const
{
    // With no `under`, the window must already exist. An item inside a hidden parent counts as
    // invisible too, and value(0) turns an empty result into null.
    return itemsUnder(under ? under : window()->contentItem(), [&name](QQuickItem *item) {
        return item->objectName() == name && item->isVisible();
    }).value(0);
}

QQuickItem *AppEndToEndTest::settled(const QString &name, int ms)
{
    // Still where it was over several frames and half a second: a slow build (the sanitizers') shows
    // such parts at a first place for a few frames before the page around them is laid out.
    constexpr int StillFrames = 3;
    // Both limits must be met. At about 16 ms a frame, three unchanged looks take some 50 ms, so
    // the half second decides; when frames are slow, the count guards against judging from too few
    // looks.
    constexpr qint64 StillMs = 500;
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer still;
    std::optional<QRectF> drawn;
    int frames = 0;
    while (clock.elapsed() < ms) {
        QQuickItem *item = named(name);
        // The rectangle is in scene coordinates, so a move of any parent shows up as well as a
        // move or resize of the item itself.
        const std::optional<QRectF> now =
            item ? std::optional(item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))) : std::nullopt;
        // A first sighting, a change of place or size, or a disappearance starts both the count
        // and the clock again. An item that first shows less than 500 ms before `ms` runs out
        // therefore gives null.
        if (!item || now != drawn) {
            drawn = now;
            frames = 0;
            still.start();
        } else if (++frames >= StillFrames && still.elapsed() >= StillMs) {
            return item;
        }
        // One frame drawn (offscreen, a frame is drawn when something asks for one).
        QSignalSpy frame(window(), &QQuickWindow::frameSwapped);
        // The spy is connected before the frame is asked for, so the swap cannot be missed. The
        // wait is capped at 200 ms to let the loop check its deadline even if no frame comes.
        window()->update();
        frame.wait(200);
    }
    return nullptr;
}

QList<QJsonObject> AppEndToEndTest::backendEmails(const std::function<bool(const QJsonObject &)> &keep)
{
    QList<QJsonObject> kept;
    for (const QJsonValue &value : m_backend.control("GET", QStringLiteral("emails")).toArray()) {
        if (keep(value.toObject()))
            kept << value.toObject();
    }
    return kept;
}

QJsonArray AppEndToEndTest::requestsFor(const QString &method, const QString &path)
{
    QJsonArray matching;
    for (const QJsonValue &request : m_backend.requests(path)) {
        const QJsonObject r = request.toObject();
        // The backend call filters by prefix: asking for "/emails" may also bring "/emails/7",
        // which this exact comparison drops.
        if (r.value("method").toString() == method && r.value("path").toString() == path)
            matching.append(r);
    }
    return matching;
}

QString AppEndToEndTest::file(const QString &name, const QByteArray &bytes)
{
    return writeTestFile(m_dir, name, bytes);
}

int AppEndToEndTest::rowOf(const QString &id) const
{
    // The row is counted in the model of the list on screen, so a message in another folder, or a
    // hidden list, gives -1.
    QQuickItem *list = named(QStringLiteral("emailListView"));
    auto *model = list ? list->property("model").value<QAbstractItemModel *>() : nullptr;
    if (!model)
        return -1;
    const int role = model->roleNames().key("emailId", -1);
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 0).data(role).toString() == id)
            return row;
    }
    return -1;
}

void AppEndToEndTest::dropFiles(QQuickItem *onto, const QStringList &paths)
{
    QVERIFY(onto);
    // The point is the middle of the width and 30 pixels below the top edge, in scene coordinates
    // because the events go to the window. An item 600 wide at (200, 100) is entered at (500, 130)
    // and dropped on at (502, 132).
    const QPoint at = onto->mapToScene(QPointF(onto->width() / 2, 30)).toPoint();
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(window(), &enter);
    QDragMoveEvent move(at + QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(window(), &move);
    // The frame must be seen before the drop is sent; otherwise the final check for its absence
    // would pass even if it had never appeared.
    QTRY_VERIFY(named(QStringLiteral("dropFrame")));
    QDropEvent drop(at + QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(window(), &drop);
    QTRY_VERIFY(!named(QStringLiteral("dropFrame")));
}
