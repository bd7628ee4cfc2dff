/*
 * Looks each setting up in the shared DotEnv at the time of the call, so values loaded later are
 * seen by the next call.
 */
#include "Config.h"

#include "DotEnv.h"

namespace tovira::system::Config {

namespace {

QString valueOr(const char *key, const QString &fallback)
{
    const DotEnv &env = DotEnv::instance();
    const QString name = QString::fromLatin1(key);
    // A key that is present but empty, as in "API_URL=", yields the empty string and not the
    // fallback.
    return env.contains(name) ? env.get(name) : fallback;
}

} // namespace

QString apiUrl()
{
    return valueOr("API_URL", QString());
}

QString webSocketUrl()
{
    return valueOr("WEB_SOCKET_URL", QString::fromLatin1(DevServerUrl));
}

QString webSocketEmailUrl()
{
    return valueOr("WEB_SOCKET_EMAIL_URL", QString::fromLatin1(DevServerEmailUrl));
}

QString googleClientId()
{
    return valueOr("GOOGLE_CLIENT_ID", QString());
}

QString googleOAuthRedirectUrl()
{
    return valueOr("GOOGLE_OAUTH_REDIRECT_URL", QString());
}

} // namespace tovira::system::Config
