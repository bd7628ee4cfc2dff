/*
 * Turns one account object of the token payload into an id and an email, and those into a map for
 * views; the first missing or mistyped key ends parsing with an exception.
 */
#include "GoogleInformation.h"

#include "UserJsonFields.h"

namespace tovira::user {

GoogleInformation GoogleInformation::fromJson(const QJsonObject &json)
{
    const QString context = QStringLiteral("A Google account");
    GoogleInformation information;
    information.id = json::requiredText(json, context, u"id");
    // Called only for its check: the text is dropped, but an account without it is still refused.
    json::requiredText(json, context, u"picture");
    information.email = json::requiredText(json, context, u"email");
    json::requiredBool(json, context, u"verified_email");
    json::requiredText(json, context, u"refresh_token");
    json::requiredText(json, context, u"access_token");
    return information;
}

QVariantMap GoogleInformation::toVariantMap() const
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("email"), email}};
}

} // namespace tovira::user
