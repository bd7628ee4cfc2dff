/*
 * Keeps emails in a map in memory and behaves like an asynchronous store: an operation logs its
 * call, gives up one event-loop turn, then reads or changes the map. Tests steer it through
 * failLoads and failSaves, whose text becomes the exception thrown. The emails are held and handed
 * out by pointer, so a tag change made here is seen by whoever already holds that email.
 */
#include "InMemoryEmailStore.h"

#include "layout/ToviraSnackbar.h"

#include <QCoroTimer>
#include <QTimer>

#include <stdexcept>

using tovira::email::EmailPtr;

namespace {

QCoro::Task<> oneTurn()
{
    // A zero timer resumes the caller from the event loop, so code that wrongly relies on a result
    // being ready inside the call shows up in tests.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}

void notFound()
{
    tovira::api::ToviraSnackbar::showErrorSnackbar(QStringLiteral("Email not found."));
}

} // namespace

EmailPtr InMemoryEmailStore::stored(const QString &id) const
{
    const auto it = m_records.find(id);
    return it == m_records.end() ? nullptr : it->second;
}

QCoro::Task<QList<EmailPtr>> InMemoryEmailStore::loadEmails()
{
    calls << QStringLiteral("load");
    co_await oneTurn();
    if (!failLoads.isEmpty())
        throw std::runtime_error(failLoads.toStdString());
    QList<EmailPtr> all;
    for (const auto &[id, email] : m_records)
        all.append(email);
    co_return all;
}

QCoro::Task<EmailPtr> InMemoryEmailStore::getEmail(QString id)
{
    calls << QStringLiteral("get ") + id;
    co_await oneTurn();
    co_return stored(id);
}

QCoro::Task<> InMemoryEmailStore::saveEmails(QList<EmailPtr> emails)
{
    QStringList ids;
    for (const EmailPtr &email : emails)
        ids << email->id;
    calls << QStringLiteral("save ") + ids.join(QLatin1Char(','));
    co_await oneTurn();
    // Checked before the loop, so a save told to fail leaves the records as they were, though its
    // call is still logged.
    if (!failSaves.isEmpty())
        throw std::runtime_error(failSaves.toStdString());
    for (EmailPtr email : emails) {
        const tovira::email::Reply reply = email->reply();
        // A reply that is still an id is swapped for the email the fetcher finds. With no fetcher,
        // or a null result, the id stays.
        if (const auto *replyId = std::get_if<QString>(&reply); replyId && m_fetcher) {
            const QString answered = *replyId;
            EmailPtr fetched = co_await m_fetcher(answered);
            if (fetched)
                email->setReply(fetched);
        }
        // The first email stored under an id wins: saving another object with the same id leaves
        // the old one and its tags in place.
        if (!m_records.contains(email->id))
            m_records.emplace(email->id, email);
    }
}

QCoro::Task<> InMemoryEmailStore::changeTags(QString id, QString what, std::function<void(QStringList &)> change)
{
    // The log reads "pin 42" or "tags INBOX,PINNED 42". The parameters are taken by value because
    // the coroutine outlives the call that made it.
    calls << what + QLatin1Char(' ') + id;
    co_await oneTurn();
    const EmailPtr email = stored(id);
    // An unknown id shows the snackbar and ends normally; nothing is thrown.
    if (!email) {
        notFound();
        co_return;
    }
    change(email->tags);
}

QCoro::Task<> InMemoryEmailStore::pinEmail(QString id)
{
    return changeTags(std::move(id), QStringLiteral("pin"), [](QStringList &tags) { tags.append(QStringLiteral("PINNED")); });
}

QCoro::Task<> InMemoryEmailStore::unpinEmail(QString id)
{
    return changeTags(std::move(id), QStringLiteral("unpin"), [](QStringList &tags) { tags.removeOne(QStringLiteral("PINNED")); });
}

QCoro::Task<> InMemoryEmailStore::trashEmail(QString id)
{
    // The whole list is replaced, so INBOX and PINNED become just TRASH, and moving back to the
    // inbox gives INBOX without the pin.
    return changeTags(std::move(id), QStringLiteral("trash"), [](QStringList &tags) { tags = {QStringLiteral("TRASH")}; });
}

QCoro::Task<> InMemoryEmailStore::moveToInbox(QString id)
{
    return changeTags(std::move(id), QStringLiteral("inbox"), [](QStringList &tags) { tags = {QStringLiteral("INBOX")}; });
}

QCoro::Task<> InMemoryEmailStore::updateEmailTag(QString id, QStringList newTags)
{
    return changeTags(std::move(id), QStringLiteral("tags ") + newTags.join(QLatin1Char(',')),
                      [newTags](QStringList &tags) { tags = newTags; });
}

QCoro::Task<> InMemoryEmailStore::deleteEmail(QString id)
{
    calls << QStringLiteral("delete ") + id;
    co_await oneTurn();
    if (m_records.erase(id) == 0)
        notFound();
}

QCoro::Task<> InMemoryEmailStore::attachReply(QString id, QString repliedId, EmailPtr replied)
{
    calls << QStringLiteral("reply ") + id;
    co_await oneTurn();
    if (!failSaves.isEmpty())
        throw std::runtime_error(failSaves.toStdString());
    const EmailPtr email = stored(id);
    const tovira::email::Reply reply = email ? email->reply() : tovira::email::Reply{};
    const QString *current = std::get_if<QString>(&reply);
    // Acts just while the reply is still the id that was looked up; if it has become an email or
    // another id meanwhile, that newer value is kept.
    if (!current || *current != repliedId)
        co_return;
    if (replied)
        email->setReply(replied);
    else
        email->setReply(std::monostate{});
}
