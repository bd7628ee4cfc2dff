/*
 * Turns typed text into a parsed query and picks what answers its body part. setText keeps the raw
 * text and starts a single-shot timer; applyNow, run by that timer or called directly, derives
 * m_query and m_parsed from the text and announces them. The lookups ask the current SearchIndex
 * afresh on each call, and the marking functions at the end work on their arguments alone.
 */
#include "MailSearch.h"

#include "domain/search/SearchIndex.h"
#include "domain/search/SearchText.h"

#include <QColor>

namespace tovira::pages {

MailSearch::MailSearch()
{
    m_delay.setSingleShot(true);
    m_delay.setInterval(150);
    connect(&m_delay, &QTimer::timeout, this, &MailSearch::applyNow);
    m_indexing = indexing();
    // A status change need not alter the answer of indexing(), so the last answer is kept in
    // m_indexing and only a flip is announced.
    connect(&search::SearchIndexStatus::instance(), &search::SearchIndexStatus::changed, this, [this] {
        if (indexing() == m_indexing)
            return;
        m_indexing = !m_indexing;
        Q_EMIT indexingChanged();
    });
}

bool MailSearch::indexing() const
{
    const search::SearchIndex *index = search::SearchIndex::current();
    if (!index)
        return false;
    return index->state() == search::SearchIndex::State::Building || index->state() == search::SearchIndex::State::Waiting;
}

std::shared_ptr<const search::BodyLookup> MailSearch::bodyLookup(const search::SearchQuery &query)
{
    search::SearchIndex *index = search::SearchIndex::current();
    return index ? index->lookup(query) : nullptr;
}

std::shared_ptr<const search::BodyLookup> MailSearch::listLookup(const search::SearchQuery &query)
{
    search::SearchIndex *index = search::SearchIndex::current();
    if (!index)
        return nullptr;
    if (index->isReady())
        if (std::shared_ptr<const search::BodyLookup> answers = index->lookup(query))
            return answers;
    // A failed lookup starts a rebuild: the index is then building.
    if (index->state() == search::SearchIndex::State::Building || index->state() == search::SearchIndex::State::Waiting) {
        static const auto memoryOnly = std::make_shared<const search::MemoryOnlyLookup>();
        return memoryOnly;
    }
    return nullptr;
}

// Starting a running timer restarts it: with a 150 ms delay, keystrokes at 0, 100 and 200 ms give
// one query, at 350 ms.
void MailSearch::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
    if (text.trimmed().isEmpty())
        applyNow(); // clearing brings the list back at once
    else
        m_delay.start();
}

void MailSearch::setDelay(int milliseconds)
{
    if (milliseconds == m_delay.interval())
        return;
    m_delay.setInterval(milliseconds);
    Q_EMIT delayChanged();
}

void MailSearch::applyNow()
{
    m_delay.stop();
    const QString query = m_text.trimmed().isEmpty() ? QString() : m_text;
    if (query == m_query)
        return;
    m_query = query;
    // Must come before the signal: senderWords, subjectWords and previewWords notify through
    // queryChanged and read m_parsed.
    m_parsed = search::SearchQuery::parse(query);
    Q_EMIT queryChanged();
}

// A word is marked whole when it begins with one of the folded words. `done` is where the uncopied
// text starts: in "Re: Hello you" with "hel", the span starts at 4 with length 5, so "Re: " is
// copied, "Hello" is marked and `done` becomes 9.
QString markSearchWords(const QString &text, const QStringList &foldedWords, const QString &color)
{
    QString out;
    out.reserve(text.size() + 32);
    qsizetype done = 0;
    search::forEachWord(text, [&](std::u16string_view word, search::WordSpan span) {
        for (const QString &needle : foldedWords) {
            if (word.size() < std::size_t(needle.size()))
                continue;
            if (QStringView(reinterpret_cast<const QChar *>(word.data()), needle.size()) != needle)
                continue;
            out += text.mid(done, span.start - done).toHtmlEscaped();
            out += QStringLiteral("<font color=\"%1\"><b>").arg(color);
            out += text.mid(span.start, span.length).toHtmlEscaped();
            out += QStringLiteral("</b></font>");
            done = span.start + span.length;
            break;
        }
        return false;
    });
    out += text.mid(done).toHtmlEscaped();
    return out;
}

QString SearchMarkup::mark(const QString &text, const QStringList &foldedWords, const QColor &color) const
{
    return markSearchWords(text, foldedWords, color.name(QColor::HexRgb));
}

} // namespace tovira::pages
