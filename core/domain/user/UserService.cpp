#include "UserService.h"

#include "SessionTokenCheck.h"
#include "SessionTokenStore.h"
#include "domain/email/RecordError.h"
#include "domain/system/DiagnosticLog.h"
#include "domain/system/ServiceRegistry.h"

namespace tovira::user {

UserService::UserService(std::unique_ptr<auth::JwtService> jwtService, QObject *parent)
    : system::Service(parent), m_jwtService(std::move(jwtService))
{
}

void UserService::onInit()
{
    fetchUser(); // not waited for: start-up goes on while the keyring answers
}

void UserService::setCurrentUser(std::optional<User> user)
{
    if (m_currentUser == user)
        return;
    m_currentUser = std::move(user);
    Q_EMIT currentUserChanged();
}

QVariant UserService::currentUserForViews() const
{
    return m_currentUser ? QVariant(m_currentUser->toVariantMap()) : QVariant();
}

void UserService::setSelectedAccountEmail(const QString &email)
{
    if (m_selectedAccountEmail == email)
        return;
    m_selectedAccountEmail = email;
    Q_EMIT selectedAccountEmailChanged();
}

std::optional<User> UserService::decodeUser(const QString &token) const
{
    try {
        return User::fromJson(m_jwtService->decodePayload(token));
    } catch (const auth::JwtFormatError &error) {
        system::logDiagnostic(QStringLiteral("Session token not usable: ") + error.message());
    } catch (const email::RecordError &error) {
        system::logDiagnostic(QStringLiteral("Session token not usable: ") + error.message());
    }
    return std::nullopt;
}

void UserService::selectFirstAccountIfNoneSelected()
{
    if (m_selectedAccountEmail.isEmpty() && m_currentUser)
        setSelectedAccountEmail(m_currentUser->firstAccountEmail());
}

QCoro::Task<> UserService::fetchUser()
{
    const std::optional<QString> stored = co_await SessionTokenStore::read();
    const QString token = stored.value_or(QString());
    if (!m_jwtService->isUsable(token))
        co_return;
    if (std::optional<User> user = decodeUser(token)) {
        setCurrentUser(std::move(user));
        selectFirstAccountIfNoneSelected();
    }
}

QCoro::Task<bool> UserService::updateUser(QString token)
{
    // A token that does not decode is never stored: the session it would replace still works.
    if (const std::optional<QString> problem = sessionTokenProblem(token)) {
        system::logDiagnostic(QStringLiteral("Kept the session token: the new one is not usable (%1)").arg(*problem));
        co_return false;
    }
    std::optional<User> user = decodeUser(token);
    if (!user)
        co_return false;
    const bool stored = co_await SessionTokenStore::write(token);
    if (!stored)
        co_return false;
    setCurrentUser(std::move(user));
    selectFirstAccountIfNoneSelected();
    co_return true;
}

QCoro::Task<> UserService::logOut()
{
    const bool removed = co_await SessionTokenStore::remove();
    Q_UNUSED(removed) // without a store there is nothing to remove; the user is signed out regardless
    setCurrentUser(std::nullopt);
    setSelectedAccountEmail(QString());
}

QCoro::Task<std::optional<User>> UserService::getUserFromSharedPreferences()
{
    const std::optional<QString> stored = co_await SessionTokenStore::read();
    const QString token = stored.value_or(QString());
    if (!m_jwtService->isUsable(token))
        co_return std::nullopt;
    co_return decodeUser(token);
}

QCoro::Task<bool> UserService::isSignedInAtStartup()
{
    UserService probe(std::make_unique<auth::JwtService>());
    const std::optional<User> user = co_await probe.getUserFromSharedPreferences();
    co_return user.has_value();
}

} // namespace tovira::user
