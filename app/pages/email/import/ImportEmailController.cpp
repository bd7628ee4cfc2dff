#include "ImportEmailController.h"

#include "layout/ToviraSnackbar.h"
#include "domain/email/EmailService.h"
#include "domain/system/BackgroundTasks.h"
#include "domain/system/DiagnosticLog.h"
#include "domain/system/DotEnv.h"
#include "domain/system/ServiceRegistry.h"
#include "domain/user/SessionTokenStore.h"
#include "platform/PlatformRegistry.h"
#include "platform/UrlOpener.h"
#include "utils/GenerateGoogleUrl.h"

#include <QCoreApplication>

namespace tovira::pages {

namespace {
void setMailboxLoading(bool loading)
{
    if (auto *emails = system::ServiceRegistry::instance().tryFind<email::EmailService>())
        emails->setIsLoading(loading);
    else
        system::logDiagnostic(QStringLiteral("Account import: no mail service is registered."));
}
} // namespace

ImportEmailController::ImportEmailController(QObject *parent)
    : QObject(parent)
{
}

void ImportEmailController::importGoogleEmails()
{
    // The steps use no state of this object, so they may finish after the dialog has closed.
    system::startInBackground(importGoogleEmailsSteps(), "Importing Google mail");
}

void ImportEmailController::handleHotmail()
{
    api::ToviraSnackbar::showErrorSnackbar(onlyGmailText());
}

QCoro::Task<bool> ImportEmailController::importGoogleEmailsSteps()
{
    // 1. The dialog shows its progress box.
    setMailboxLoading(true);
    // 2. The session the import extends.
    const std::optional<QString> token = co_await user::SessionTokenStore::read();
    if (!token || token->isEmpty()) {
        setMailboxLoading(false);
        api::ToviraSnackbar::showErrorSnackbar(noSessionText());
        co_return false;
    }
    // 3. The consent screen for the import, in the browser.
    bool opened = false;
    try {
        opened = platform::PlatformRegistry::urlOpener().open(utils::GenerateGoogleUrl::email(*token));
    } catch (const system::NotInitializedError &) {
        system::logDiagnostic(QStringLiteral("Account import: the configuration is not loaded."));
    }
    if (!opened) {
        setMailboxLoading(false);
        api::ToviraSnackbar::showErrorSnackbar(notOpenedText());
    }
    co_return opened;
}

} // namespace tovira::pages
