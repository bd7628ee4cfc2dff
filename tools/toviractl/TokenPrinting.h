#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// What session and jwt print about a token: never the token itself, and never the Google tokens its
// payload carries, unless asked to reveal them.
namespace toviractl {

// The payload with "refresh_token" and "access_token" of every linked account replaced by a marker.
QJsonObject maskedPayload(QJsonObject payload);

// Lines describing the token's user, accounts and expiry, or why it cannot be read.
QStringList describeToken(const QString &token);

// The token on standard input: its first line, surrounding white space removed; nullopt when there is
// none. Tokens are taken only this way, never as arguments, which every user sees in the process list.
std::optional<QString> readTokenFromStandardInput();

void printLine(const QString &line);
void printError(const QString &line);

} // namespace toviractl
