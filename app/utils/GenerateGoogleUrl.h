#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace tovira::utils {

// Addresses of Google's OAuth 2.0 consent screen. The "state" parameter tells the backend which flow
// it serves ("login" or "email", the account import) and, for an import, whose session it extends.
// Building reads the configuration, so it must have been loaded.
class GenerateGoogleUrl
{
public:
    static QUrl login();
    static QUrl email(const QString &token);

    static QUrl _buildConsentScreenUrl(const QStringList &scopes, const QString &action,
                                       const std::optional<QString> &token);

    // application/x-www-form-urlencoded: unreserved characters stay, a space is "+", everything else
    // is percent-encoded from UTF-8; an empty value is written as the bare name.
    static QString formEncode(const QList<std::pair<QString, QString>> &parameters);

    static constexpr auto Endpoint = "https://accounts.google.com/o/oauth2/v2/auth";
};

} // namespace tovira::utils
