#pragma once

#include "domain/system/QmlSingleton.h"
#include "User.h"
#include "domain/auth/JwtService.h"
#include "domain/system/Service.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace tovira::user {

// The user session: the user decoded from the stored session token, the linked Google account that
// mail is sent from, and the steps that read, replace and forget the token. Its start step reads the
// stored session without being waited for.
class UserService : public system::Service, public system::RegisteredSingleton<UserService>
{
    Q_OBJECT
    // {"googleInformation": [{"id", "email"}, ...]}, or undefined when nobody is signed in.
    Q_PROPERTY(QVariant currentUser READ currentUserForViews NOTIFY currentUserChanged)
    Q_PROPERTY(bool signedIn READ isSignedIn NOTIFY currentUserChanged)
    Q_PROPERTY(QString selectedAccountEmail READ selectedAccountEmail WRITE setSelectedAccountEmail NOTIFY
                   selectedAccountEmailChanged)

public:
    explicit UserService(std::unique_ptr<auth::JwtService> jwtService, QObject *parent = nullptr);

    void onInit() override;

    const std::optional<User> &currentUser() const { return m_currentUser; }
    // Notifies only when the value differs.
    void setCurrentUser(std::optional<User> user);
    bool isSignedIn() const { return m_currentUser.has_value(); }
    QVariant currentUserForViews() const;

    QString selectedAccountEmail() const { return m_selectedAccountEmail; }
    void setSelectedAccountEmail(const QString &email);

    const auth::JwtService &jwtService() const { return *m_jwtService; }

    // Reads the stored token and, when it is present, readable and unexpired, makes its user current.
    // An expired token stays in the store; an unreadable one counts as signed out.
    QCoro::Task<> fetchUser();
    // Decodes the token, stores it, then makes its user current (no expiry check). Completes with
    // false, leaving the stored token and the session as they were, when the token does not decode
    // (logged without the token) or cannot be stored: without secure storage the user stays signed out.
    QCoro::Task<bool> updateUser(QString token);
    // Removes the stored token and forgets the user and the selected account.
    QCoro::Task<> logOut();
    // The user of the stored token when it is present, readable and unexpired; changes nothing.
    QCoro::Task<std::optional<User>> getUserFromSharedPreferences();

    // The start-up decision: signed in when a stored session yields a user. Uses a service of its own,
    // unregistered, so it works whatever the registry holds.
    static QCoro::Task<bool> isSignedInAtStartup();

Q_SIGNALS:
    void currentUserChanged();
    void selectedAccountEmailChanged();

private:
    std::optional<User> decodeUser(const QString &token) const;
    void selectFirstAccountIfNoneSelected();

    std::unique_ptr<auth::JwtService> m_jwtService;
    std::optional<User> m_currentUser;
    QString m_selectedAccountEmail;
};

} // namespace tovira::user
