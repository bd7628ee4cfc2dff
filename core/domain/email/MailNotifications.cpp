/*
 * Turns a batch of new messages into desktop notifications and leads clicks on them back into the
 * program. The message id given to each single notification is what the click handler later
 * receives, which is how a click finds its message. The summary carries an empty id, so a handler
 * must expect one.
 */
#include "MailNotifications.h"

#include "platform/Notifications.h"
#include "platform/PlatformRegistry.h"
#include "platform/WindowControl.h"
#include "utils/UntrustedText.h"

#include <QPointer>

namespace tovira::email {

void MailNotifications::show(const QList<EmailPtr> &emails)
{
    platform::Notifications &notifications = platform::PlatformRegistry::notifications();
    if (emails.size() > maxPerBatch) {
        // Thousands of pop-ups would bury the desktop; one tells the same. Its click shows the window.
        notifications.show(QString(), QStringLiteral("Tovira"), newMessagesText(int(emails.size())));
        return;
    }
    // An empty batch raises nothing. Entries must not be null, as they are dereferenced unchecked.
    for (const EmailPtr &email : emails) {
        const QString title = QStringLiteral("Tovira - ") + utils::isolateUntrusted(email->receivedFrom);
        const QString body = QString(10, QLatin1Char(' ')) + utils::isolateUntrusted(email->emailPreview()) +
                             QLatin1Char('\n') + QString(8, QLatin1Char(' '));
        notifications.show(email->id, title, body);
    }
}

void MailNotifications::routeClicks(QObject *receiver, std::function<void(const QString &id)> clicked)
{
    // The handler is kept by the notification service and may outlast the receiver; the QPointer
    // turns null when the receiver is destroyed, and later clicks are dropped.
    QPointer<QObject> alive(receiver);
    platform::PlatformRegistry::notifications().setClickHandler([alive, clicked = std::move(clicked)](const QString &id) {
        if (alive)
            clicked(id);
    });
}

void MailNotifications::bringWindowUp()
{
    platform::WindowControl &window = platform::PlatformRegistry::windowControl();
    window.show();
    window.focus();
}

} // namespace tovira::email
