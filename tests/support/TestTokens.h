#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

// Session tokens for tests: a full payload as the backend mints it, and the three-part token around
// any payload. The signature part is filler; the client never checks it.
namespace testtokens {

// {"exp", "iat", "user": {names, address, flag, google_information (one entry per address),
// google_emails}}.
QJsonObject payload(qint64 exp, const QStringList &accountEmails = {QStringLiteral("ada@gmail.com")});
QJsonObject googleAccount(const QString &email, const QString &id);

// header.payload.signature with the payload in Base64url without padding, unless options say otherwise.
QString token(const QJsonObject &payload, QByteArray::Base64Options options = QByteArray::Base64UrlEncoding |
                                                                              QByteArray::OmitTrailingEquals);
QString tokenWithPayloadText(const QByteArray &payloadText,
                             QByteArray::Base64Options options = QByteArray::Base64UrlEncoding |
                                                                 QByteArray::OmitTrailingEquals);

// A valid token for one account that expires an hour from now.
QString validToken(const QStringList &accountEmails = {QStringLiteral("ada@gmail.com")});
qint64 inOneHour();

} // namespace testtokens
