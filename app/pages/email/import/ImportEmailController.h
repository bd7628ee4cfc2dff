#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace tovira::pages {

// The steps behind the account-import dialog. The import itself completes on the mail page's live
// channel ("imported-emails", "update-user-credentials", "error"), which clears the loading state.
class ImportEmailController : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit ImportEmailController(QObject *parent = nullptr);

    // "Add Gmail account": starts an import and returns at once.
    Q_INVOKABLE void importGoogleEmails();
    // "Add Hotmail account": refused, only Gmail can be linked.
    Q_INVOKABLE void handleHotmail();

    // Sets the mailbox's loading state, reads the stored session and opens the import consent screen
    // for it. Completes with whether the consent screen was opened. When it was not (no stored session,
    // or the browser refused it) no import can finish, so the loading state is cleared again and the
    // user is told, instead of leaving the dialog spinning.
    static QCoro::Task<bool> importGoogleEmailsSteps();

    static QString noSessionText() { return QStringLiteral("Sign in again to add an account."); }
    static QString notOpenedText() { return QStringLiteral("The Google sign-in page could not be opened."); }
    static QString onlyGmailText() { return QStringLiteral("Only Gmail is available at the moment"); }
};

} // namespace tovira::pages
