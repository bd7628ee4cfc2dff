/*
 * Builds mail objects from two sources: the message index decides the structure (id, date, labels,
 * tags and which optional parts are present), while a seeded random stream fills in the text,
 * sender, sizes and hex ids. The email builder draws on the word and hex helpers, which advance
 * the same stream. The random content therefore depends on every call made before it, and only the
 * same seed with the same sequence of calls repeats it.
 */
#pragma once

// The generated mail the benchmarks share, so that every figure in bench/RESULTS.md is measured on
// the same records.

#include "domain/email/Email.h"

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <iterator>
#include <memory>

namespace tovira::bench {

// Realistic mail, deterministically: ids in ascending order, bodies of 1 to 7 KB of English-like text
// (4 KB on average) with the odd non-ASCII word, an HTML body on one message in five, attachments on
// one in four, a reply id on one in ten and a whole replied-to message on one in twenty.
class Generator
{
public:
    explicit Generator(quint32 seed) : m_random(seed) {}

    // The fixed-width hex index comes right after the constant prefix, so string order follows
    // index order. Index 1 gives "65", "00000001", "0000009e3779b1", 24 characters in all. No
    // random draw is made, so the id of a neighbouring message can be computed at any time.
    QString id(int i) const { return QStringLiteral("65%1%2").arg(i, 8, 16, QLatin1Char('0')).arg(quint64(i) * 2654435761u % 0xFFFFFFFFFFFFull, 14, 16, QLatin1Char('0')); }

    // Returns at least the requested number of characters, usually a few more, and ends with a
    // separator. Zero or less gives an empty string.
    QString words(int chars)
    {
        static const char *const vocabulary[] = {
            "the", "meeting", "project", "please", "review", "attached", "report", "thanks", "regards", "schedule",
            "tomorrow", "update", "customer", "invoice", "payment", "delivery", "order", "question", "answer", "team",
            "quarterly", "results", "budget", "proposal", "deadline", "feedback", "design", "release", "version", "server",
            "access", "account", "password", "security", "notice", "policy", "document", "contract", "signature", "office",
            "travel", "hotel", "flight", "booking", "confirmation", "number", "reference", "support", "ticket", "issue",
            "and", "of", "to", "in", "for", "with", "on", "at", "by", "from", "we", "you", "our", "your", "this", "that",
            "will", "can", "would", "should", "could", "have", "has", "been", "is", "are", "was", "were", "be", "not",
            "café", "naïve", "Grüße", "señor", "déjà", "–", "…", "€",
        };
        // The 8 must match the count of non-ASCII entries at the end of the table.
        constexpr int plain = int(std::size(vocabulary)) - 8;
        QString text;
        // The last pass starts at chars - 1 at most and adds up to 12 letters and a 3-character
        // break, so 16 spare is enough.
        text.reserve(chars + 16);
        int line = 0;
        while (text.size() < chars) {
            // One word in about two hundred is one of the last eight (non-ASCII).
            const int index = m_random.bounded(200) == 0 ? plain + int(m_random.bounded(8)) : int(m_random.bounded(plain));
            const QString word = QString::fromUtf8(vocabulary[index]);
            text += word;
            line += int(word.size()) + 1;
            // Breaks come only after a whole word; about one in six ends a paragraph.
            if (line > 72) {
                text += m_random.bounded(6) == 0 ? QStringLiteral(".\n\n") : QStringLiteral("\n");
                line = 0;
            } else {
                text += QLatin1Char(' ');
            }
        }
        return text;
    }

    QString hex(int digits)
    {
        QString s;
        for (int i = 0; i < digits; ++i)
            s += QLatin1Char("0123456789abcdef"[m_random.bounded(16)]);
        return s;
    }

    // Each call returns a new object. Adding, removing or reordering a draw changes the random
    // content of everything generated afterwards.
    email::EmailPtr email(int i)
    {
        static const char *const names[] = {"Ann Lee", "Bob Stone", "Chloé Martin", "Dan Wu", "Eva Novak", "Frank Ito"};
        auto e = std::make_shared<email::Email>();
        e->id = id(i);
        const QString sender = QString::fromUtf8(names[m_random.bounded(6)]);
        const QString address = sender.toLower().replace(QLatin1Char(' '), QLatin1Char('.')) + QStringLiteral("@example.com");
        // The length is 1024 to 7167 characters, before the overshoot.
        e->setTextData(words(1024 + int(m_random.bounded(6144))));
        e->setEmailPreview(e->textData().left(120).simplified());
        // Simplifying removes the trailing separator and any line break inside the subject.
        e->setSubject(words(20 + int(m_random.bounded(50))).simplified());
        e->setDeliveredTo(QStringLiteral("me@example.org"));
        e->setReplyTo(address);
        e->receivedFrom = sender + QStringLiteral(" <") + address + QLatin1Char('>');
        // Days stop at 28, so each month is valid. Index 30 gives 2024-07-03T06:30:30.000Z. Months
        // wrap every 12 messages, so date order is not id order.
        e->setReceivedDate(QStringLiteral("2024-%1-%2T%3:%4:%5.000Z")
                               .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                               .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                               .arg(i % 24, 2, 10, QLatin1Char('0'))
                               .arg(i % 60, 2, 10, QLatin1Char('0'))
                               .arg((i * 7) % 60, 2, 10, QLatin1Char('0')));
        e->setGoogleLabels(i % 3 == 0 ? QStringList{QStringLiteral("IMPORTANT"), QStringLiteral("CATEGORY_PERSONAL")}
                                     : QStringList{QStringLiteral("CATEGORY_UPDATES")});
        e->user = QStringLiteral("64a1b2c3d4e5f6a7b8c9d0e1");
        if (i % 5 == 0)
            e->setCc(QStringLiteral("team@example.org, lead@example.org"));
        if (i % 4 == 0) {
            const int count = 1 + int(m_random.bounded(3));
            QList<email::Attachment> attachments;
            for (int a = 0; a < count; ++a)
                attachments.append(email::Attachment{QStringLiteral("document-%1-%2.pdf").arg(i).arg(a), QStringLiteral("application/pdf"),
                                                     QStringLiteral("ANGjdJ") + hex(60), qint64(m_random.bounded(5000000))});
            e->setAttachments(std::move(attachments));
        }
        e->setProvider(QStringLiteral("gmail"));
        e->senderName = sender;
        // Escaping comes before the newline replacement, otherwise the inserted paragraph tags
        // would be escaped too.
        if (i % 5 == 1)
            e->setTextHtml(QStringLiteral("<div dir=\"ltr\"><p>") + e->textData().left(1200).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("</p><p>"))
                + QStringLiteral("</p></div>"));
        e->tags = i % 7 == 0 ? QStringList{QStringLiteral("SENT")} : QStringList{QStringLiteral("INBOX")};
        // Same test as for IMPORTANT above, so the unread messages are exactly the important ones;
        // index 21 is both SENT and UNREAD.
        if (i % 3 == 0)
            e->tags.append(QStringLiteral("UNREAD"));
        e->setProviderEmailId(hex(16));
        e->setThreadId(hex(16));
        if (i > 0 && i % 10 == 3)
            e->setReply(id(i - 1));
        else if (i > 0 && i % 20 == 7) {
            // This shares only its id with the preceding message; its subject and text are made
            // here.
            auto replied = std::make_shared<email::Email>();
            replied->id = id(i - 1);
            replied->setSubject(QStringLiteral("Re: ") + e->subject());
            replied->setTextData(words(400));
            replied->tags = {QStringLiteral("SENT")};
            e->setReply(replied);
        }
        return e;
    }

private:
    QRandomGenerator m_random;
};

} // namespace tovira::bench
