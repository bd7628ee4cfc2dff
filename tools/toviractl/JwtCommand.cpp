// toviractl jwt decode [--reveal] < TOKEN: the payload of a session token, its user and its expiry.
// The token is read from standard input only (on the command line every user of the machine would
// see it in the process list). The Google tokens inside the payload are hidden unless --reveal is
// given.

#include "Command.h"
#include "TokenPrinting.h"

#include "domain/auth/JwtService.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <cstdio>
#include <optional>

namespace {

int jwt(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool reveal = arguments.removeAll(QStringLiteral("--reveal")) > 0;
    if (arguments.value(0) != QLatin1String("decode") || arguments.size() > 2) {
        toviractl::printError(QStringLiteral("usage: toviractl jwt decode [--reveal] < TOKEN"));
        return 2;
    }
    // `-` (standard input, said explicitly) is the one argument taken.
    if (arguments.size() == 2 && arguments[1] != QLatin1String("-")) {
        toviractl::printError(QStringLiteral("toviractl jwt decode: the token is read from standard input, "
                                             "never from the command line (where every user sees it)"));
        return 2;
    }
    const std::optional<QString> read = toviractl::readTokenFromStandardInput();
    if (!read) {
        toviractl::printError(QStringLiteral("toviractl jwt decode: no token on standard input"));
        return 2;
    }
    const QString token = *read;

    const tovira::auth::JwtService service;
    QJsonObject payload;
    try {
        payload = service.decodePayload(token);
    } catch (const tovira::auth::JwtFormatError &error) {
        toviractl::printError(QStringLiteral("toviractl jwt: %1").arg(error.message()));
        return 1;
    }
    if (!reveal)
        payload = toviractl::maskedPayload(payload);
    std::fputs(QJsonDocument(payload).toJson(QJsonDocument::Indented).constData(), stdout);
    for (const QString &line : toviractl::describeToken(token))
        toviractl::printLine(line);
    return 0;
}

} // namespace

TOVIRACTL_COMMAND(jwt, "jwt", "jwt decode [--reveal] < TOKEN   payload, user and expiry of a session token",
                  jwt);
