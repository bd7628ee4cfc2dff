#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include "SearchText.h"

#include <optional>
#include <vector>

namespace tovira::email {
struct Email;
}

namespace tovira::search {

// One part of a query that is matched against text: a word, or a phrase of words that must stand
// next to each other. Every word matches by prefix; in a phrase, every word but the last must match
// whole.
struct SearchTerm
{
    enum class Field {
        Any,     // sender name and address, subject, preview, body
        From,    // sender name and address
        To,      // recipients: delivered-to, cc, bcc
        Subject, // subject
    };

    Field field = Field::Any;
    QStringList words; // folded (see SearchText.h)
    bool negated = false;

    friend bool operator==(const SearchTerm &, const SearchTerm &) = default;
};

// Answers, in place of reading a message's stored text, whether that text holds a term (the
// full-text index does this). For a term searched everywhere it answers for the body, or, when
// `coversFields` says so, for the sender, subject, preview and body together; for a to: term, for
// the recipients. No answer: the text is read.
class BodyLookup
{
public:
    virtual ~BodyLookup() = default;
    // `term` is the term's position in SearchQuery::terms.
    virtual std::optional<bool> bodyHas(qsizetype term, const email::Email &email) const = 0;
    virtual bool coversFields(qsizetype term) const
    {
        Q_UNUSED(term);
        return false;
    }
};

// Searches only what the list keeps in memory (sender, subject, preview): the bodies and the
// recipients, which a stored record keeps on disk, count as holding nothing. For the list while the
// full-text index is not ready, so that a keystroke never reads every record from disk.
class MemoryOnlyLookup : public BodyLookup
{
public:
    std::optional<bool> bodyHas(qsizetype, const email::Email &) const override { return false; }
};

// A search as people type it in webmail:
//
//   words and "quoted phrases"        in the sender, subject, preview or body
//   from:  to:  subject:              the word or "phrase" in that field
//   has:attachment                    messages with files
//   is:unread  is:read  is:pinned     by state
//   in:inbox|sent|draft|trash|spam    by folder; in:anywhere for every folder
//   before:2026-12-01  after:2026/11/30
//                                     received before that day began; on or after that day (local)
//   -word  -from:x  -is:unread ...    excludes what follows
//
// Case and accents are ignored and words match by prefix. An operator that is not known, or whose
// value does not fit it (has:kittens, before:soon), is searched as words. Everything must match.
class SearchQuery
{
public:
    static SearchQuery parse(const QString &text);

    // True when the query asks for nothing: every message matches.
    bool isEmpty() const;
    // Whether the query names its own folders (in:...), in place of the folder the user is in.
    bool hasFolder() const { return anywhere || !folders.isEmpty(); }

    // Whether a message matches everything the query asks, its folders included (with no in:, a
    // message of any folder can match).
    // With a body lookup, the bodies it answers for are not read. Prepares the query on every call:
    // a loop over many messages uses one PreparedQuery instead.
    bool matches(const email::Email &email, const BodyLookup *bodies = nullptr) const;

    // Whether every message this query matches is matched by `wider` as well, as when the user types
    // on: a word made longer, a word or an operator added. Says false when unsure.
    bool narrows(const SearchQuery &wider) const;

    // The folded words to mark where text of this field is shown (negated terms are not marked).
    QStringList highlightWords(SearchTerm::Field field) const;

    QList<SearchTerm> terms;
    std::optional<bool> unread;
    std::optional<bool> pinned;
    std::optional<bool> attachment;
    QStringList folders;         // tags that must all be present
    QStringList excludedFolders; // tags that must not be present
    bool anywhere = false;
    std::optional<QDate> before; // received before the start of this local day
    std::optional<QDate> after;  // received at or after the start of this local day

    friend bool operator==(const SearchQuery &, const SearchQuery &) = default;
};

// A query made ready to match many messages: its words laid out once for the messages' folded
// fields (see FoldedFields), which each message keeps between searches.
class PreparedQuery
{
public:
    PreparedQuery() = default;
    explicit PreparedQuery(SearchQuery query);

    const SearchQuery &query() const { return m_query; }
    // As SearchQuery::matches.
    bool matches(const email::Email &email, const BodyLookup *bodies = nullptr) const;

private:
    SearchQuery m_query;
    std::vector<FoldedNeedle> m_needles; // one per term
    qint64 m_before = 0;                 // the local midnights of the days, as instants
    qint64 m_after = 0;
};

// Reads a date as people write it in a query: 2026-12-01, 2026/12/01, 2026/12/1, 2026.12.01.
std::optional<QDate> parseQueryDate(const QString &text);

} // namespace tovira::search
