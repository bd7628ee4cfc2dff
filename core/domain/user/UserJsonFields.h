#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// Readers for required members of the token payload: present and of the stated type, or an
// email::RecordError naming the key.
namespace tovira::user::json {

QString requiredText(const QJsonObject &object, const QString &context, QStringView key);
bool requiredBool(const QJsonObject &object, const QString &context, QStringView key);
QJsonArray requiredArray(const QJsonObject &object, const QString &context, QStringView key);
QJsonObject requiredObject(const QJsonObject &object, const QString &context, QStringView key);

} // namespace tovira::user::json
