// toviractl live listen: connects to a live-channel address the way the application does and prints
// each received event as one JSON line, refusals by the server included (as "error").

#include "Command.h"

#include "domain/live/LiveSocket.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

// Session tokens are shown only on request: terminals get logged and shared.
QJsonValue redactTokens(const QString &event, const QJsonValue &payload)
{
    // Keeps only the token's length, so a 180-character token prints as "<redacted: 180
    // characters>". Both uses below check for a string first, as toString() gives an empty string
    // for other types and the length would read 0.
    const auto redacted = [](const QJsonValue &token) {
        return QJsonValue(QStringLiteral("<redacted: %1 characters>").arg(token.toString().size()));
    };
    if (event == QLatin1String("update-user-credentials") && payload.isString())
        return redacted(payload);
    // Here the token is a member of an object, not the whole payload as above. toObject() on
    // anything else gives an empty object, so the test fails and the payload falls through
    // unchanged.
    if (event == QLatin1String("user-ready") && payload.toObject().value(QLatin1String("token")).isString()) {
        QJsonObject object = payload.toObject();
        object.insert(QStringLiteral("token"), redacted(object.value(QLatin1String("token"))));
        return object;
    }
    return payload;
}

// Compact JSON escapes line breaks inside strings, so each event stays on one output line and can
// be read line by line.
void printEvent(const QString &event, const QJsonValue &payload)
{
    QJsonObject line{{QStringLiteral("event"), event}};
    // An event without arguments prints "data": null rather than dropping the member.
    line.insert(QStringLiteral("data"), payload.isUndefined() ? QJsonValue() : payload);
    std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    // When stdout is a pipe or a file it is block-buffered; without the flush a reader would see
    // events late, in batches.
    std::fflush(stdout);
}

int listen(int argc, char **argv)
{
    // argv[0] is the sub-command's name, which the parser skips as it would a program name, so
    // "listen" becomes the first positional argument.
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Print the events of a live-channel address as JSON lines"));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("listen"), QStringLiteral("The action: listen."));
    parser.addPositionalArgument(QStringLiteral("URL"),
                                 QStringLiteral("Address, e.g. http://127.0.0.1:3000/email."));
    parser.addOption({QStringLiteral("event"),
                      QStringLiteral("Event to print (repeatable). Without it, the application's events."),
                      QStringLiteral("NAME")});
    parser.addOption({QStringLiteral("show-tokens"),
                      QStringLiteral("Print session tokens (user-ready, update-user-credentials) in full.")});
    // Ends the process itself for --help or an unknown option, so the code below sees only known
    // options.
    parser.process(app);

    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 2 || positional.at(0) != QLatin1String("listen")) {
        std::fprintf(stderr, "usage: toviractl live listen URL [--event NAME]... [--show-tokens]\n");
        return 2;
    }
    QStringList events = parser.values(QStringLiteral("event"));
    // Names given with --event replace this default set; they do not add to it.
    if (events.isEmpty())
        events = {QStringLiteral("user-ready"), QStringLiteral("imported-emails"),
                  QStringLiteral("update-user-credentials"), QStringLiteral("new-gmail-emails")};
    // Refusals arrive as "error"; it is always printed.
    if (!events.contains(QLatin1String("error")))
        events << QStringLiteral("error");

    tovira::live::LiveSocket socket(positional.at(1));
    if (!socket.manager()) {
        std::fprintf(stderr, "toviractl live: unusable address %s\n", qPrintable(positional.at(1)));
        return 2;
    }
    const bool showTokens = parser.isSet(QStringLiteral("show-tokens"));
    // The lambda copies the event name and the flag, because it runs from the event loop, long
    // after the loop variable is gone.
    for (const QString &event : std::as_const(events)) {
        socket.on(event, [event, showTokens](const QJsonValue &payload) {
            printEvent(event, showTokens ? payload : redactTokens(event, payload));
        });
    }
    // Connection messages go to stderr, which leaves stdout with nothing but JSON lines.
    QObject::connect(&socket, &tovira::live::LiveSocket::connected, &socket, [&socket] {
        std::fprintf(stderr, "toviractl live: connected to %s as %s\n", qPrintable(socket.nsp()),
                     qPrintable(socket.id()));
    });
    QObject::connect(&socket, &tovira::live::LiveSocket::disconnected, &socket,
                     [&socket](const QString &reason) {
                         std::fprintf(stderr, "toviractl live: disconnected (%s)\n", qPrintable(reason));
                         // Transport losses are retried; a server disconnect or a refusal ends the connection
                         // for good.
                         if (!socket.isActive())
                             QCoreApplication::exit(1);
                     });
    // Printing is left to the handler registered in the loop above; this one only decides whether
    // to stop. An error that leaves the socket active keeps the command listening.
    socket.on(QStringLiteral("error"), [&socket](const QJsonValue &) {
        if (!socket.isActive())
            QCoreApplication::exit(1);
    });
    // Blocks until a handler calls exit(1), and that value becomes the command's exit status.
    return QCoreApplication::exec();
}

} // namespace

TOVIRACTL_COMMAND(live, "live", "live listen URL [--event NAME]... [--show-tokens]", listen);
