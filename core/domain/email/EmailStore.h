#pragma once

#include "Email.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace tovira::email {

// The local mail store as the mail service sees it. The box-file store (HiveService) is the one the
// program uses; unit tests use an in-memory one. Records handed out are the store's live instances,
// shared with the mailbox list. Operations on an id the store does not hold show "Email not found."
// and complete normally.
class EmailStore
{
public:
    // Completes a text `reply` (an answered message's id) with the message; may give null.
    using ReplyFetcher = std::function<QCoro::Task<EmailPtr>(QString id)>;

    virtual ~EmailStore() = default;

    virtual void setReplyFetcher(ReplyFetcher fetcher) = 0;
    // Every stored record.
    virtual QCoro::Task<QList<EmailPtr>> loadEmails() = 0;
    // The stored record with this id, or null.
    virtual QCoro::Task<EmailPtr> getEmail(QString id) = 0;
    // Stores each record unless one is stored under its id, completing text replies first.
    virtual QCoro::Task<> saveEmails(QList<EmailPtr> emails) = 0;
    virtual QCoro::Task<> pinEmail(QString id) = 0;
    virtual QCoro::Task<> unpinEmail(QString id) = 0;
    virtual QCoro::Task<> trashEmail(QString id) = 0;
    virtual QCoro::Task<> moveToInbox(QString id) = 0;
    virtual QCoro::Task<> deleteEmail(QString id) = 0;
    virtual QCoro::Task<> updateEmailTag(QString id, QStringList tags) = 0;
    // Completes the stored record `id`, whose `reply` is still the text `repliedId`, with the answered
    // message (none when it could not be had) and writes it. A record that is not stored, or whose
    // reply has changed since, is left as it is.
    virtual QCoro::Task<> attachReply(QString id, QString repliedId, EmailPtr replied) = 0;
};

} // namespace tovira::email
