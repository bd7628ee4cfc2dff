// toviractl jwt decode TOKEN [--reveal]: the payload of a session token, its user and its expiry.
// The Google tokens inside the payload are hidden unless --reveal is given.

#include "Command.h"
#include "TokenPrinting.h"

#include "domain/auth/JwtService.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <cstring>
#include <iostream>
#include <string>

namespace {

int jwt(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool reveal = arguments.removeAll(QStringLiteral("--reveal")) > 0;
    if (arguments.size() != 2 || arguments[0] != QLatin1String("decode")) {
        toviractl::printError(QStringLiteral("usage: toviractl jwt decode TOKEN|- [--reveal]"));
        return 2;
    }
    QString token = arguments[1];
    if (token == QLatin1String("-")) {
        std::string line;
        std::getline(std::cin, line);
        token = QString::fromStdString(line).trimmed();
    }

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

TOVIRACTL_COMMAND(jwt, "jwt", "jwt decode TOKEN|- [--reveal]   payload, user and expiry of a session token",
                  jwt);
