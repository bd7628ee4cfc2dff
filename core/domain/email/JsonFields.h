#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// Strict readers for JSON members: absent or null gives the empty value, any other type is an error
// that names the key.
namespace tovira::email::json {

QString optionalText(const QJsonObject &json, QStringView key);
QStringList optionalTextList(const QJsonObject &json, QStringView key);
qint64 optionalInteger(const QJsonObject &json, QStringView key);
// Base64 of UTF-8 bytes, read as decodeBase64Body reads it; malformed Base64 or UTF-8 is an error.
QString optionalBase64Text(const QJsonObject &json, QStringView key);

// Strict decoders shared with other readers of outside data.
bool decodeBase64Strict(const QByteArray &base64, QByteArray &out);
// A message body as providers hand it out: the standard or the URL-safe alphabet (not both in one
// text), with or without its "=" padding, line breaks (CR, LF) ignored. Anything else is refused.
bool decodeBase64Body(QStringView text, QByteArray &out);
bool decodeUtf8Strict(const QByteArray &bytes, QString &out);

} // namespace tovira::email::json
