#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

namespace tovira::user {

// One Google account linked to the user. The payload also carries the account's picture and Google
// tokens; they are checked for shape but never kept.
struct GoogleInformation
{
    QString id;
    QString email;

    // Requires "id", "picture", "email", "refresh_token", "access_token" as texts and
    // "verified_email" as a boolean; throws email::RecordError naming the first offending key.
    static GoogleInformation fromJson(const QJsonObject &json);

    QVariantMap toVariantMap() const;

    friend bool operator==(const GoogleInformation &, const GoogleInformation &) = default;
};

} // namespace tovira::user
