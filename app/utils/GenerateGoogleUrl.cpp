/*
 * Builds the address of Google's consent screen for signing in or for importing a mail account.
 * Both entry points choose scopes and an action name, then hand them to one builder, which packs
 * the action and token into a JSON state value, form-encodes the parameters in list order and
 * attaches them to the fixed endpoint. Nothing is sent from here.
 */
#include "GenerateGoogleUrl.h"

#include "domain/system/Config.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tovira::utils {

namespace {

const QString ProfileScope = QStringLiteral("https://www.googleapis.com/auth/userinfo.profile");
const QString EmailScope = QStringLiteral("https://www.googleapis.com/auth/userinfo.email");
const QString GmailFullScope = QStringLiteral("https://mail.google.com/");
const QString GmailModifyScope = QStringLiteral("https://www.googleapis.com/auth/gmail.modify");
const QString GmailComposeScope = QStringLiteral("https://www.googleapis.com/auth/gmail.compose");
const QString ContactsScope = QStringLiteral("https://www.googleapis.com/auth/contacts.readonly");
const QString OtherContactsScope = QStringLiteral("https://www.googleapis.com/auth/contacts.other.readonly");

QString encodeComponent(const QString &value)
{
    QString encoded;
    // Works on UTF-8 bytes, not characters, so one letter can give several escapes: "é" becomes
    // "%C3%A9" and "/" becomes "%2F".
    for (const char byte : value.toUtf8()) {
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~')
            encoded += QLatin1Char(char(c));
        else if (c == ' ')
            encoded += QLatin1Char('+');
        else
            encoded += QStringLiteral("%%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
    }
    return encoded;
}

} // namespace

QString GenerateGoogleUrl::formEncode(const QList<std::pair<QString, QString>> &parameters)
{
    QStringList pairs;
    for (const auto &[name, value] : parameters)
        pairs << (value.isEmpty() ? encodeComponent(name) : encodeComponent(name) + QLatin1Char('=') + encodeComponent(value));
    return pairs.join(QLatin1Char('&'));
}

QUrl GenerateGoogleUrl::_buildConsentScreenUrl(const QStringList &scopes, const QString &action,
                                               const std::optional<QString> &token)
{
    // QJsonObject orders keys alphabetically, which happens to be the order wanted: action, jwt.
    const QJsonObject state{{QStringLiteral("action"), action}, {QStringLiteral("jwt"), token.value_or(QString())}};
    // The scopes are joined with spaces, which the encoder then writes as "+". Offline access with
    // a forced consent prompt is what makes Google issue a refresh token again for an account that
    // agreed before.
    const QString query = formEncode({
        {QStringLiteral("redirect_uri"), system::Config::googleOAuthRedirectUrl()},
        {QStringLiteral("client_id"), system::Config::googleClientId()},
        {QStringLiteral("access_type"), QStringLiteral("offline")},
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("prompt"), QStringLiteral("consent")},
        {QStringLiteral("scope"), scopes.join(QLatin1Char(' '))},
        {QStringLiteral("state"), QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact))},
    });
    QUrl url(QString::fromLatin1(Endpoint));
    // The query is already percent-encoded, so strict mode takes it as it stands instead of trying
    // to repair it.
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

// Without a token the state still has both keys: {"action":"login","jwt":""}.
QUrl GenerateGoogleUrl::login()
{
    return _buildConsentScreenUrl({ProfileScope, EmailScope}, QStringLiteral("login"), std::nullopt);
}

QUrl GenerateGoogleUrl::email(const QString &token)
{
    return _buildConsentScreenUrl({EmailScope, GmailFullScope, GmailModifyScope, GmailComposeScope, ContactsScope,
                                   OtherContactsScope},
                                  QStringLiteral("email"), token);
}

} // namespace tovira::utils
