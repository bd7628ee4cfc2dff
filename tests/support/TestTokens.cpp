/*
 * Builds session tokens from the inside out: accounts go into a payload, the payload is written as
 * JSON, and the encoded text is set between a fixed header and a fixed last part. Each stage can
 * be called alone, so a test can replace just the piece it wants to be odd.
 */
#include "TestTokens.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace testtokens {

QJsonObject googleAccount(const QString &email, const QString &id)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("picture"), QStringLiteral("https://example.invalid/p.png")},
            {QStringLiteral("email"), email},
            {QStringLiteral("verified_email"), true},
            {QStringLiteral("refresh_token"), QStringLiteral("1//refresh-") + id},
            {QStringLiteral("access_token"), QStringLiteral("ya29.access-") + id}};
}

QJsonObject payload(qint64 exp, const QStringList &accountEmails)
{
    QJsonArray accounts;
    // Ids count from 1: two addresses become accounts "g1" and "g2", and the id also ends their
    // refresh and access tokens, which keeps them distinct.
    for (qsizetype i = 0; i < accountEmails.size(); ++i)
        accounts.append(googleAccount(accountEmails[i], QStringLiteral("g%1").arg(i + 1)));
    const QJsonObject user{{QStringLiteral("first_name"), QStringLiteral("Ada")},
                           {QStringLiteral("last_name"), QStringLiteral("Lovelace")},
                           {QStringLiteral("email_address"), QStringLiteral("ada@example.com")},
                           {QStringLiteral("verified_email"), true},
                           {QStringLiteral("google_information"), accounts},
                           {QStringLiteral("google_emails"), QJsonArray()}};
    // Issued 3600 seconds before expiry, so with inOneHour() the issue time is the current second.
    return {
        {QStringLiteral("exp"), exp}, {QStringLiteral("iat"), exp - 3600}, {QStringLiteral("user"), user}};
}

QString tokenWithPayloadText(const QByteArray &payloadText, QByteArray::Base64Options options)
{
    // The options apply to the payload alone; the header is encoded the same way in every token.
    const QByteArray header = QByteArray(R"({"alg":"HS256","typ":"JWT"})")
                                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // The payload text is not parsed, so it may be broken JSON or no JSON at all.
    return QString::fromLatin1(header + '.' + payloadText.toBase64(options) + ".c2lnbmF0dXJl");
}

QString token(const QJsonObject &payload, QByteArray::Base64Options options)
{
    return tokenWithPayloadText(QJsonDocument(payload).toJson(QJsonDocument::Compact), options);
}

qint64 inOneHour()
{
    // In seconds since the epoch, not milliseconds, like the other times in the payload.
    return QDateTime::currentSecsSinceEpoch() + 3600;
}

QString validToken(const QStringList &accountEmails)
{
    return token(payload(inOneHour(), accountEmails));
}

} // namespace testtokens
