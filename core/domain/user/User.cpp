/*
 * Decodes the "user" object of a token payload into the list of linked accounts and offers that
 * list to views. The other fields are checked but not kept, so a payload with a wrong type in any
 * checked field yields no User at all.
 */
#include "User.h"

#include "UserJsonFields.h"
#include "domain/email/RecordError.h"

#include <QVariantList>

namespace tovira::user {

User User::fromJson(const QJsonObject &payload)
{
    const QJsonObject user = json::requiredObject(payload, QStringLiteral("The token payload"), u"user");
    const QString context = QStringLiteral("The token's user");
    json::requiredText(user, context, u"first_name");
    json::requiredText(user, context, u"last_name");
    json::requiredText(user, context, u"email_address");
    json::requiredBool(user, context, u"verified_email");
    // A missing key reads as undefined, which is accepted like null. The elements of an array are
    // not looked at.
    const QJsonValue googleEmails = user.value(QStringLiteral("google_emails"));
    if (!googleEmails.isUndefined() && !googleEmails.isNull() && !googleEmails.isArray())
        throw email::RecordError(
            QStringLiteral("%1: \"google_emails\" must be an array or null").arg(context));

    User result;
    // An empty array is valid and gives a user without accounts.
    const QJsonArray accounts = json::requiredArray(user, context, u"google_information");
    for (const QJsonValue &account : accounts) {
        if (!account.isObject())
            throw email::RecordError(
                QStringLiteral("%1: \"google_information\" must hold objects").arg(context));
        // An error in one account leaves through here and discards the accounts already read.
        result.googleInformation.append(GoogleInformation::fromJson(account.toObject()));
    }
    return result;
}

QString User::firstAccountEmail() const
{
    // The emptiness test must come first, because constFirst() may not be called on an empty list.
    return googleInformation.isEmpty() ? QString() : googleInformation.constFirst().email;
}

QVariantMap User::toVariantMap() const
{
    QVariantList accounts;
    for (const GoogleInformation &account : googleInformation)
        accounts.append(account.toVariantMap());
    return {{QStringLiteral("googleInformation"), accounts}};
}

} // namespace tovira::user
