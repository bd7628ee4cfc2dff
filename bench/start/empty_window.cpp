// The floor of a Qt Quick program's start on this machine: a window with twenty rows of text and
// nothing else, timed from the start of the process to its first frame on the screen by the same
// clock as `tovira --measure-start`. Prints the milliseconds as its last line and ends.
//
//   bench_start_window
#include "utils/ProcessClock.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <memory>
#include <utility>

namespace {

constexpr char Scene[] = R"(
import QtQuick
Rectangle {
    color: "white"
    Column {
        Repeater {
            model: 20
            Text { text: "Sender " + index + "   A subject line of some length, and the start of its preview" }
        }
    }
}
)";

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    QQmlComponent scene(&engine);
    scene.setData(Scene, QUrl(QStringLiteral("qrc:/EmptyWindow.qml")));
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(scene.create()));
    if (!root) {
        std::fprintf(stderr, "bench_start_window: %s\n", qPrintable(scene.errorString()));
        return 1;
    }
    QQuickWindow window;
    window.resize(1280, 800);
    root->setParentItem(window.contentItem());
    root->setSize(window.size());
    bool shown = false;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &app, [&shown] {
        if (std::exchange(shown, true))
            return;
        std::printf("%lld\n", tovira::utils::millisecondsSinceProcessStart());
        std::fflush(stdout);
        QCoreApplication::quit();
    }, Qt::QueuedConnection);
    window.show();
    const int status = QGuiApplication::exec();
    root.reset(); // before the window whose content it is
    return status;
}
