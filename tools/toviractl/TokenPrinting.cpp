/*
 * Turns a session token into text for the terminal and takes one in from standard input.
 * describeToken() decodes the payload first and stops if that fails; the user record and the
 * expiry are then tried separately, so one can fail while the other is still reported.
 * maskedPayload() works on its own copy of a payload that is already decoded. Nothing is kept
 * between calls.
 */
#include "TokenPrinting.h"

#include "domain/auth/JwtService.h"
#include "domain/email/RecordError.h"
#include "domain/user/User.h"

#include <QDateTime>
#include <QJsonArray>

#include <cstdio>
#include <iostream>
#include <string>

namespace toviractl {

QJsonObject maskedPayload(QJsonObject payload)
{
    // JSON values come out as copies, so each changed level has to be written back into its
    // parent: account into array, array into user, user into payload.
    QJsonObject user = payload.value(QStringLiteral("user")).toObject();
    QJsonArray accounts = user.value(QStringLiteral("google_information")).toArray();
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        QJsonObject account = accounts[i].toObject();
        for (const char *key : {"refresh_token", "access_token"}) {
            if (account.contains(QLatin1String(key)))
                account.insert(QLatin1String(key), QStringLiteral("(hidden; --reveal shows it)"));
        }
        accounts[i] = account;
    }
    // Written back only where the input had them, so a payload without a user, or a user without
    // accounts, gains no empty entry.
    if (payload.value(QStringLiteral("user")).isObject()) {
        if (user.contains(QStringLiteral("google_information")))
            user.insert(QStringLiteral("google_information"), accounts);
        payload.insert(QStringLiteral("user"), user);
    }
    return payload;
}

QStringList describeToken(const QString &token)
{
    const tovira::auth::JwtService jwt;
    QStringList lines;
    QJsonObject payload;
    try {
        payload = jwt.decodePayload(token);
    } catch (const tovira::auth::JwtFormatError &error) {
        lines << QStringLiteral("decodes: no (%1)").arg(error.message());
        return lines;
    }
    const QJsonObject user = payload.value(QStringLiteral("user")).toObject();
    // One arg() call with three strings fills the places in a single pass, so a first name
    // containing `%3` is printed as it is.
    lines << QStringLiteral("user: %1 %2 <%3>")
                 .arg(user.value(QStringLiteral("first_name")).toString(),
                      user.value(QStringLiteral("last_name")).toString(),
                      user.value(QStringLiteral("email_address")).toString());
    try {
        const tovira::user::User decoded = tovira::user::User::fromJson(payload);
        lines << QStringLiteral("decodes: yes");
        for (const tovira::user::GoogleInformation &account : decoded.googleInformation)
            lines << QStringLiteral("account: %1 (id %2)").arg(account.email, account.id);
    } catch (const tovira::email::RecordError &error) {
        lines << QStringLiteral("decodes: no (%1)").arg(error.message());
    }
    try {
        const QDateTime expiry = jwt.expiry(token);
        lines << QStringLiteral("expires: %1 (%2)")
                     .arg(expiry.toString(Qt::ISODate),
                          jwt.isExpired(token) ? QStringLiteral("expired") : QStringLiteral("valid"));
    } catch (const tovira::auth::JwtFormatError &error) {
        lines << QStringLiteral("expires: unknown (%1)").arg(error.message());
    }
    return lines;
}

std::optional<QString> readTokenFromStandardInput()
{
    std::string line;
    // A last line without a newline still counts; end of input with nothing read gives nullopt.
    if (!std::getline(std::cin, line))
        return std::nullopt;
    const QString token = QString::fromStdString(line).trimmed();
    // Only the first line is looked at: a blank one gives nullopt even when a token follows it.
    if (token.isEmpty())
        return std::nullopt;
    return token;
}

void printLine(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

void printError(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
}

} // namespace toviractl
