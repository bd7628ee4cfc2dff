#pragma once

#include <QByteArray>
#include <QJsonObject>

namespace tovira::email {
struct Email;
}

// The backend's JSON form of a record with every field, as `box dump` prints it and `box import`
// reads it back.
QJsonObject emailRecordJson(const tovira::email::Email &email);
// One compact JSON line.
QByteArray jsonLine(const QJsonObject &object);
