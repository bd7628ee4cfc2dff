#pragma once

#include "Email.h"

#include <QList>
#include <QString>

#include <functional>

class QObject;

namespace tovira::email {

// The desktop notifications of new mail: one per message of a small batch, one summary for a large
// one, and what a click on one of them does.
class MailNotifications
{
public:
    // Up to this many new messages of one batch raise a notification each; more raise one summary.
    static constexpr int maxPerBatch = 5;
    // The summary's text: "12 new messages".
    static QString newMessagesText(int count) { return QStringLiteral("%1 new messages").arg(count); }

    // Raises the notifications of these new messages.
    static void show(const QList<EmailPtr> &emails);
    // Hands each click on a notification to `clicked` with the message's id (empty for the summary)
    // for as long as `receiver` lives.
    static void routeClicks(QObject *receiver, std::function<void(const QString &id)> clicked);
    // What every click ends with: the window comes up, in front.
    static void bringWindowUp();
};

} // namespace tovira::email
