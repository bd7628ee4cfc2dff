/*
 * Fills the platform tray with an icon, a two-entry menu and a click handler, then keeps its
 * unread count in step with the mail service. The coroutine awaits nothing, so its steps run
 * straight through; clicks and count changes later arrive through the callbacks it leaves behind.
 */
#include "SystemTray.h"

#include "domain/email/EmailService.h"
#include "startup/AppStartup.h"
#include "domain/system/ServiceRegistry.h"
#include "domain/system/DiagnosticLog.h"
#include "platform/PlatformRegistry.h"
#include "platform/Tray.h"
#include "platform/WindowControl.h"

namespace tovira::utils {

using platform::PlatformRegistry;

QCoro::Task<> initSystemTray()
{
    auto &tray = PlatformRegistry::tray();
    if (!tray.isAvailable()) {
        system::logDiagnostic(QStringLiteral("No system tray on this desktop; the tray icon is not shown."));
        co_return;
    }
    // Unlike the missing tray above, this failure reaches whoever awaits the task, before a menu
    // or handler is set.
    if (!tray.setIcon(QString::fromLatin1(TrayIconAsset)))
        throw system::StartupError(QStringLiteral("The tray icon asset %1 is missing.").arg(QString::fromLatin1(TrayIconAsset)));

    tray.setContextMenu({
        {QStringLiteral("Show"), [] { PlatformRegistry::windowControl().show(); }},
        {QStringLiteral("Exit"), [] { PlatformRegistry::windowControl().close(); }},
    });
    tray.setEventHandler([](const QString &event) {
        if (event == QLatin1String("click"))
            PlatformRegistry::tray().popUpContextMenu();
        else if (event == QLatin1String("right-click"))
            PlatformRegistry::windowControl().show();
    });

    // The icon and its tooltip carry the inbox's unread count.
    if (auto *mail = system::ServiceRegistry::instance().tryFind<email::EmailService>()) {
        email::UnreadCounts *counts = mail->unreadCounts();
        const auto show = [counts] {
            const int unread = counts->inbox();
            PlatformRegistry::tray().setUnreadCount(unread, email::UnreadCounts::titleFor(unread));
        };
        // With the counts object as context, the connection ends with it, so the captured pointer
        // is not used afterwards.
        QObject::connect(counts, &email::UnreadCounts::countsChanged, counts, show);
        // The signal reports only later changes, so the present count is pushed once by hand.
        show();
    }
    co_return;
}

} // namespace tovira::utils
