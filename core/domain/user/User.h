#pragma once

#include "GoogleInformation.h"

#include <QJsonObject>
#include <QList>
#include <QVariantMap>

namespace tovira::user {

// The signed-in user, as decoded from the session token's payload.
struct User
{
    QList<GoogleInformation> googleInformation; // in payload order

    // Takes the whole decoded payload and reads its "user" object strictly: "first_name",
    // "last_name", "email_address" (texts), "verified_email" (boolean) and "google_information" (array
    // of objects) must be present with their types; "google_emails" may be absent, null or an array.
    // Throws email::RecordError naming the offending key.
    static User fromJson(const QJsonObject &payload);

    // The address of the first linked account, empty when there is none.
    QString firstAccountEmail() const;

    // {"googleInformation": [{"id", "email"}, ...]} for views.
    QVariantMap toVariantMap() const;

    friend bool operator==(const User &, const User &) = default;
};

} // namespace tovira::user
