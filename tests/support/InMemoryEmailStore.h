#pragma once

#include "domain/email/EmailStore.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <map>

// The mail store kept in memory, for unit tests of the mail service. It behaves as the box-file store
// does: it hands out its live records, keeps records in id order, skips ids it already holds when
// saving, completes text replies through the fetcher, and answers an unknown id with the notice
// "Email not found.". Every call is logged ("pin a", "save a,b") and each one waits for one turn
// of the event loop, as a store that writes would, so overlapping callers really interleave.
class InMemoryEmailStore final : public tovira::email::EmailStore
{
public:
    QStringList calls;
    // When set, saveEmails and attachReply throw this text instead of storing.
    QString failSaves;
    // When set, loadEmails throws this text (a store that cannot be opened).
    QString failLoads;

    void put(const tovira::email::EmailPtr &email) { m_records.insert_or_assign(email->id, email); }
    tovira::email::EmailPtr stored(const QString &id) const;
    int size() const { return static_cast<int>(m_records.size()); }
    void clear() { m_records.clear(); }

    void setReplyFetcher(ReplyFetcher fetcher) override { m_fetcher = std::move(fetcher); }
    QCoro::Task<QList<tovira::email::EmailPtr>> loadEmails() override;
    QCoro::Task<tovira::email::EmailPtr> getEmail(QString id) override;
    QCoro::Task<> saveEmails(QList<tovira::email::EmailPtr> emails) override;
    QCoro::Task<> pinEmail(QString id) override;
    QCoro::Task<> unpinEmail(QString id) override;
    QCoro::Task<> trashEmail(QString id) override;
    QCoro::Task<> moveToInbox(QString id) override;
    QCoro::Task<> deleteEmail(QString id) override;
    QCoro::Task<> updateEmailTag(QString id, QStringList tags) override;
    QCoro::Task<> attachReply(QString id, QString repliedId, tovira::email::EmailPtr replied) override;

private:
    QCoro::Task<> changeTags(QString id, QString what, std::function<void(QStringList &)> change);

    std::map<QString, tovira::email::EmailPtr> m_records;
    ReplyFetcher m_fetcher;
};
