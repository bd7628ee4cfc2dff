/*
 * Ties two live sockets to the life of a QML element and routes their events to the mail and user
 * services. Sockets open once the element is both complete and enabled, and close when it is
 * disabled or destroyed. Events that need saving start background coroutines, while a reported
 * error is handled on the spot. The sockets are created and released as a pair, so `m_socket`
 * alone tells whether the connections are open.
 */
#include "MailPageConnections.h"

#include "layout/ToviraSnackbar.h"
#include "domain/email/EmailService.h"
#include "domain/live/LiveSocket.h"
#include "domain/system/BackgroundTasks.h"
#include "domain/system/Config.h"
#include "domain/system/DiagnosticLog.h"
#include "domain/system/ServiceRegistry.h"
#include "domain/user/UserService.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tovira::pages {

namespace {

} // namespace

MailPageConnections::MailPageConnections(QObject *parent) : QObject(parent) {}

MailPageConnections::~MailPageConnections()
{
    closeConnections();
}

void MailPageConnections::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    Q_EMIT enabledChanged();
    // While QML is still assigning properties the choice is just recorded; `componentComplete`
    // acts on its final value.
    if (!m_complete)
        return;
    if (enabled)
        openConnections();
    else
        closeConnections();
}

void MailPageConnections::componentComplete()
{
    m_complete = true;
    if (m_enabled)
        openConnections();
}

void MailPageConnections::openConnections()
{
    // Makes a repeated call harmless: the existing sockets and their handlers stay.
    if (m_socket)
        return;
    // Both addresses are read before either socket exists, so a throw here leaves `m_socket` null
    // and `isOpen` false.
    const QString mainAddress = system::Config::webSocketUrl();
    const QString emailAddress = system::Config::webSocketEmailUrl();

    m_socket = std::make_unique<live::LiveSocket>(mainAddress);
    // The handlers capture nothing, so work they start holds no pointer to this object and can
    // outlast it.
    m_socket->on(QStringLiteral("imported-emails"), [](const QJsonValue &payload) {
        system::startInBackground(handleImportedEmails(payload), "Saving imported mail");
    });
    m_socket->on(QStringLiteral("update-user-credentials"), [](const QJsonValue &payload) {
        system::startInBackground(handleUpdateUserCredentials(payload), "Updating the credentials");
    });
    m_socket->on(QStringLiteral("error"), [](const QJsonValue &payload) { handleError(payload); });

    m_emailSocket = std::make_unique<live::LiveSocket>(emailAddress);
    m_emailSocket->on(QStringLiteral("new-gmail-emails"), [](const QJsonValue &payload) {
        system::startInBackground(handleNewGmailEmails(payload), "Saving new mail");
    });
    // Emitted once both sockets are in place, so a listener can use either of them.
    Q_EMIT openChanged();
}

void MailPageConnections::closeConnections()
{
    if (!m_socket)
        return;
    m_socket->close();
    m_emailSocket->close();
    m_socket.reset();
    m_emailSocket.reset();
    Q_EMIT openChanged();
}

// The payload is taken by value: the coroutine may resume after the socket's callback has
// returned, when a reference to its argument could be dangling.
QCoro::Task<> MailPageConnections::handleImportedEmails(QJsonValue payload)
{
    auto *emailService = system::ServiceRegistry::instance().tryFind<email::EmailService>();
    if (!emailService)
        co_return;
    bool failed = false;
    // A payload that isn't an object, or lacks "emails", yields a value that is no array and
    // counts as a failure. An empty array does not; it goes to `saveEmails`.
    const QJsonValue emails = payload.isObject() ? payload.toObject().value(QStringLiteral("emails")) : QJsonValue();
    if (!emails.isArray()) {
        failed = true;
    } else {
        try {
            co_await emailService->saveEmails(emails.toArray());
        } catch (const std::exception &error) {
            system::logDiagnostic(QStringLiteral("Imported mail not saved: ") + QString::fromUtf8(error.what()));
            failed = true;
        }
    }
    // Malformed payloads and failed saves meet here: the user gets the notice and the loading
    // state is ended. After a successful save this handler leaves the loading state alone.
    if (failed) {
        api::ToviraSnackbar::showErrorSnackbar(importFailedText());
        emailService->setIsLoading(false);
    }
}

QCoro::Task<> MailPageConnections::handleUpdateUserCredentials(QJsonValue payload)
{
    // Anything but a string is logged and dropped, so `updateUser` doesn't receive the empty text
    // that `toString` would make of it.
    if (!payload.isString()) {
        system::logDiagnostic(QStringLiteral("update-user-credentials without a token text ignored"));
        co_return;
    }
    if (auto *userService = system::ServiceRegistry::instance().tryFind<user::UserService>())
        co_await userService->updateUser(payload.toString());
}

QCoro::Task<> MailPageConnections::handleNewGmailEmails(QJsonValue payload)
{
    if (!payload.isArray()) {
        system::logDiagnostic(QStringLiteral("new-gmail-emails without a list ignored"));
        co_return;
    }
    if (auto *emailService = system::ServiceRegistry::instance().tryFind<email::EmailService>())
        co_await emailService->saveIncomingEmails(payload.toArray());
}

void MailPageConnections::handleError(const QJsonValue &payload)
{
    // `toObject` gives an empty object for other JSON types, so a bare string, a missing "message"
    // and an empty one all lead to the generic text.
    const QJsonValue message = payload.toObject().value(QStringLiteral("message"));
    const QString text = message.isString() && !message.toString().isEmpty() ? message.toString() : genericErrorText();
    api::ToviraSnackbar::showErrorSnackbar(text);
    // Ends the loading state even though the notice has already been queued; without a mail
    // service the notice still appears.
    if (auto *emailService = system::ServiceRegistry::instance().tryFind<email::EmailService>())
        emailService->setIsLoading(false);
}

} // namespace tovira::pages
