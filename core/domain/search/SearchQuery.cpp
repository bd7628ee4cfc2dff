/*
 * Turns typed search text into a SearchQuery and decides whether an email satisfies it. parse()
 * goes through the tokens of tokenize() and stores each as an operator's condition or, failing
 * that, as words to search everywhere. PreparedQuery lays out a needle per term and the day limits
 * as instants, and its matches() tests tags, state and dates before any text. Terms, needles and
 * the index passed to a BodyLookup share one numbering, so the order of the terms has to stay as
 * it was when the query was prepared. narrows() compares two queries without looking at an email.
 */
#include "SearchQuery.h"

#include "SearchText.h"

#include "domain/email/Email.h"
#include "domain/email/MailTags.h"
#include "utils/TimeFormatter.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

#include <string_view>

namespace tovira::search {

namespace {

using Field = SearchTerm::Field;

// One piece of the typed text: [-][name:]value, the value perhaps quoted.
struct Token
{
    bool negated = false;
    QString name; // lower case; empty for a plain word or phrase
    QString value;
    bool quoted = false;
    QString raw; // as typed, for an operator that turns out to be words
};

// Each pass takes at least one character, so the loop ends. The text -from:"Ann Lee" plan gives
// two tokens: a negated one named from with the value Ann Lee, then the plain word plan.
QList<Token> tokenize(const QString &text)
{
    QList<Token> tokens;
    qsizetype i = 0;
    const qsizetype size = text.size();
    auto readValue = [&](Token &token) {
        if (i < size && text[i] == u'"') {
            token.quoted = true;
            // A quote not yet closed takes the rest of the text, spaces included, so a phrase is
            // one value while it is still being typed.
            const qsizetype close = text.indexOf(u'"', i + 1);
            const qsizetype end = close < 0 ? size : close;
            token.value = text.mid(i + 1, end - i - 1);
            i = close < 0 ? size : close + 1;
            return;
        }
        const qsizetype start = i;
        while (i < size && !text[i].isSpace())
            ++i;
        token.value = text.mid(start, i - start);
    };
    while (i < size) {
        while (i < size && text[i].isSpace())
            ++i;
        if (i >= size)
            break;
        const qsizetype start = i;
        Token token;
        // A dash before a space or at the end of the text negates nothing and is read as a value.
        if (text[i] == u'-' && i + 1 < size && !text[i + 1].isSpace()) {
            token.negated = true;
            ++i;
        }
        // An operator name: letters followed by a colon and something after it.
        qsizetype name = i;
        while (name < size && text[name].isLetter())
            ++name;
        // With a space after the colon there is no operator: "from: ann" gives the two plain
        // values "from:" and "ann". Names are not checked here, so re:plan gets the name re, and
        // parse() turns it back into words through raw.
        if (name > i && name + 1 < size && text[name] == u':' && !text[name + 1].isSpace()) {
            token.name = text.mid(i, name - i).toLower();
            i = name + 1;
        }
        readValue(token);
        token.raw = text.mid(start, i - start);
        tokens.append(token);
    }
    return tokens;
}

QString folderOf(const QString &value)
{
    static const QHash<QString, QString> folders{
        {QStringLiteral("inbox"), email::tag::Inbox},
        {QStringLiteral("sent"), email::tag::Sent},
        {QStringLiteral("draft"), email::tag::Draft},
        {QStringLiteral("drafts"), email::tag::Draft},
        {QStringLiteral("trash"), email::tag::Trash},
        {QStringLiteral("spam"), email::tag::Spam},
    };
    // An unlisted name gives an empty string, by which parse() tells that the value is no folder.
    return folders.value(value.toLower());
}

bool hasPrefix(std::u16string_view word, QStringView prefix)
{
    // The length test keeps the indexing below inside the word. Code units are compared as they
    // are, so both sides must be folded already.
    if (word.size() < std::size_t(prefix.size()))
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i)
        if (word[std::size_t(i)] != prefix[i].unicode())
            return false;
    return true;
}

bool sameWord(std::u16string_view word, QStringView other)
{
    return word.size() == std::size_t(other.size()) && hasPrefix(word, other);
}

// Whether a word of `text` begins with `needle` (folded). Compares in place, without building the
// folded words: most texts searched are bodies that do not match.
bool hasWordWithPrefix(QStringView text, QStringView needle)
{
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        while (i < size && !isWordChar(text[i].unicode()))
            ++i;
        // Counts the needle's characters found so far in this word; -1 marks a word that has
        // failed and can never equal the needle's size.
        qsizetype matched = 0;
        for (; i < size && isWordChar(text[i].unicode()); ++i) {
            // Tested before the next character is compared, so needle[matched] stays in range.
            // With the needle "rep" and the word "Report", matched is 3 on reaching the "o" and
            // the search ends there.
            if (matched == needle.size())
                return true;
            const char16_t folded = foldChar(text[i].unicode());
            if (folded == 0)
                continue; // a combining mark
            if (matched < 0 || folded != needle[matched].unicode())
                matched = -1; // this word does not match; read on to its end
            else
                ++matched;
        }
        // Catches a word that ends exactly where the needle does, which the test inside the loop
        // does not reach.
        if (matched == needle.size())
            return true;
    }
    return false;
}

// Whether `text` holds the term's words: one word by prefix, or a phrase of adjacent words.
bool textHas(const QString &text, const QStringList &words)
{
    if (words.isEmpty() || text.isEmpty())
        return false;
    if (words.size() == 1)
        return hasWordWithPrefix(text, words.first());
    // A phrase: the last words of the text, as many as the phrase has, are compared after each word.
    QList<std::u16string> window;
    return forEachWord(text, [&](std::u16string_view word, WordSpan) {
        // Copied, because the window keeps words from one callback to the next while the argument
        // is only a view.
        window.append(std::u16string(word));
        if (window.size() > words.size())
            window.removeFirst();
        if (window.size() < words.size())
            return false;
        // For the phrase "annual rep" in "the annual report", the window "the annual" fails on its
        // first word; "annual report" then passes, the first word whole and the second by prefix.
        for (qsizetype k = 0; k < words.size(); ++k) {
            const bool last = k + 1 == words.size();
            const std::u16string_view w(window[k]);
            if (last ? !hasPrefix(w, words[k]) : !sameWord(w, words[k]))
                return false;
        }
        return true;
    });
}

// Tells only whether the term is found; the caller applies the negation. An answer from the lookup
// is final, and without one the email's own text is read.
bool termMatches(const SearchTerm &term, const FoldedNeedle &needle, const email::Email &email, qsizetype index,
                 const BodyLookup *bodies)
{
    // Recipients are not part of the folded fields, so a to: term is settled here, by the lookup
    // or by the three recipient texts.
    if (term.field == Field::To) {
        if (bodies)
            if (const std::optional<bool> answer = bodies->bodyHas(index, email))
                return *answer;
        return textHas(email.deliveredTo(), term.words) || textHas(email.cc(), term.words)
               || textHas(email.bcc(), term.words);
    }
    // A lookup that answers for every field decides without reaching the record's texts.
    if (term.field == Field::Any && bodies && bodies->coversFields(index))
        if (const std::optional<bool> answer = bodies->bodyHas(index, email))
            return *answer;
    // Built at the first use and kept on the email, so later terms and searches reuse it while the
    // texts are unchanged.
    const FoldedFields &fields = foldedFields(email);
    switch (term.field) {
    case Field::From:
        // The folded text holds the sender up to fromEnd, the subject up to subjectEnd, then the
        // preview. A space precedes each word there and in the needle, so a hit starts at the
        // beginning of a word. The line break that closes each field keeps a phrase from running
        // into the next.
        return foldedHas(fields, 0, fields.fromEnd, needle);
    case Field::Subject:
        return foldedHas(fields, fields.fromEnd, fields.subjectEnd, needle);
    case Field::To:
    case Field::Any:
        break;
    }
    if (foldedHas(fields, 0, fields.isWide ? fields.wide.size() : fields.narrow.size(), needle))
        return true;
    // Reached only when the sender, subject and preview hold no match, since the lookup may answer
    // for the body alone.
    if (bodies)
        if (const std::optional<bool> answer = bodies->bodyHas(index, email))
            return *answer;
    // The costly step, as the body may come from the local store. A body that cannot be read
    // counts as empty, so a required word is then not found and an excluded one does not reject
    // the email.
    return textHas(bodyOf(email), term.words);
}

QDateTime startOfLocalDay(const QDate &day)
{
    // Asks for the day's first moment rather than 00:00, which does not exist on days when the
    // clock skips midnight.
    return day.startOfDay();
}

} // namespace

std::optional<QDate> parseQueryDate(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // The pattern checks only the shape: 2026-02-30 passes it and is refused here, so
    // before:2026-02-30 ends up searched as words.
    if (!date.isValid())
        return std::nullopt;
    return date;
}

SearchQuery SearchQuery::parse(const QString &text)
{
    SearchQuery query;
    for (const Token &token : tokenize(text)) {
        const QString value = token.value.toLower();
        // Cleared by a branch that cannot use the token, which then falls through to the word
        // search below.
        bool known = true;
        if (token.name.isEmpty()) {
            known = false;
        } else if (token.name == u"from" || token.name == u"to" || token.name == u"subject") {
            const Field field = token.name == u"from" ? Field::From : token.name == u"to" ? Field::To : Field::Subject;
            const QStringList words = foldedWords(token.value);
            // A value with no words in it, such as from:---, would make a term with nothing to
            // look for, so the whole token is treated as text.
            if (words.isEmpty())
                known = false;
            else
                query.terms.append(SearchTerm{field, words, token.negated});
        } else if (token.name == u"has" && (value == u"attachment" || value == u"attachments")) {
            query.attachment = !token.negated;
        } else if (token.name == u"is" && (value == u"unread" || value == u"read")) {
            // "-is:unread" gives true != true, which is false, the same as is:read. When is:, has:
            // or pinned conditions repeat, the last one typed wins.
            query.unread = (value == u"unread") != token.negated;
        } else if (token.name == u"is" && value == u"pinned") {
            query.pinned = !token.negated;
        } else if (token.name == u"in" && (value == u"anywhere" || value == u"all") && !token.negated) {
            // Negated, it matches no folder name in the next branch either, so "-in:anywhere"
            // excludes those words as a phrase.
            query.anywhere = true;
        } else if (token.name == u"in" && !folderOf(value).isEmpty()) {
            (token.negated ? query.excludedFolders : query.folders).append(folderOf(value));
        } else if ((token.name == u"before" || token.name == u"after") && parseQueryDate(token.value)) {
            const QDate day = *parseQueryDate(token.value);
            // "-before:D" is "on or after D", and "-after:D" is "before D".
            const bool isBefore = (token.name == u"before") != token.negated;
            // Repeated limits keep the tightest: before:2026-12-01 with before:2026-11-15 leaves
            // 15 November, while for after the later day stays.
            if (isBefore)
                query.before = query.before ? std::min(*query.before, day) : day;
            else
                query.after = query.after ? std::max(*query.after, day) : day;
        } else {
            known = false;
        }
        if (known)
            continue;
        // Words, a phrase, or an operator that is not one: its text is searched as a phrase.
        const QString wordsText = token.name.isEmpty() ? token.value : token.raw.mid(token.negated ? 1 : 0);
        // The dash was cut from raw because negated already carries it. An unknown re:plan becomes
        // the adjacent words "re" and "plan"; text without words adds no term.
        const QStringList words = foldedWords(wordsText);
        if (!words.isEmpty())
            query.terms.append(SearchTerm{Field::Any, words, token.negated});
    }
    return query;
}

bool SearchQuery::isEmpty() const
{
    // The optionals are tested for presence, not value: is:read stores false in unread and still
    // makes the query non-empty.
    return terms.isEmpty() && !unread && !pinned && !attachment && folders.isEmpty() && excludedFolders.isEmpty()
           && !anywhere && !before && !after;
}

bool SearchQuery::matches(const email::Email &email, const BodyLookup *bodies) const
{
    return PreparedQuery(*this).matches(email, bodies);
}

PreparedQuery::PreparedQuery(SearchQuery query) : m_query(std::move(query))
{
    m_needles.reserve(std::size_t(m_query.terms.size()));
    // Read from m_query, since the parameter has been moved from. The const view keeps the loop
    // from detaching the list.
    for (const SearchTerm &term : std::as_const(m_query.terms))
        m_needles.push_back(FoldedNeedle::of(term.words));
    // The days' local midnights, once: turning a local time into an instant reads the time zone.
    if (m_query.before)
        m_before = startOfLocalDay(*m_query.before).toMSecsSinceEpoch();
    if (m_query.after)
        m_after = startOfLocalDay(*m_query.after).toMSecsSinceEpoch();
}

bool PreparedQuery::matches(const email::Email &email, const BodyLookup *bodies) const
{
    const SearchQuery &q = m_query;
    for (const QString &folder : q.folders)
        if (!email.hasTag(folder))
            return false;
    for (const QString &folder : q.excludedFolders)
        if (email.hasTag(folder))
            return false;
    if (q.unread && email.hasTag(email::tag::Unread) != *q.unread)
        return false;
    if (q.pinned && email.hasTag(email::tag::Pinned) != *q.pinned)
        return false;
    // With has:attachment and an email without files this is true == true, so the email is
    // rejected.
    if (q.attachment && !email.hasAttachments() == *q.attachment)
        return false;
    if (q.before || q.after) {
        const email::Email::ReceivedDate &received = email.received();
        // An email with no valid date fails either limit, rather than being compared by an instant
        // that means nothing.
        if (!received.valid)
            return false;
        // The start of the day itself is outside before and inside after, so before:D and after:D
        // together match nothing and no instant falls between them.
        if (q.before && !(received.instant < m_before))
            return false;
        if (q.after && received.instant < m_after)
            return false;
    }
    // Cheap fields first: a term on the subject is decided before any body is read.
    for (qsizetype i = 0; i < q.terms.size(); ++i) {
        const SearchTerm &term = q.terms[i];
        // Equality means failure: a required term that is missing, or an excluded one that is
        // found. The index i is the term's place in the whole list, which the needles and the
        // lookup both rely on.
        if (term.field != Field::Any && termMatches(term, m_needles[std::size_t(i)], email, i, bodies) == term.negated)
            return false;
    }
    // Walks the full list again instead of a filtered one, so that i keeps its meaning.
    for (qsizetype i = 0; i < q.terms.size(); ++i) {
        const SearchTerm &term = q.terms[i];
        if (term.field == Field::Any && termMatches(term, m_needles[std::size_t(i)], email, i, bodies) == term.negated)
            return false;
    }
    return true;
}

bool SearchQuery::narrows(const SearchQuery &wider) const
{
    // Compared exactly, order included, so the same folders typed in another order count as
    // unsure.
    if (folders != wider.folders || excludedFolders != wider.excludedFolders || anywhere != wider.anywhere)
        return false;
    // A condition missing from the wider query accepts every value; one that is present must be
    // the same here.
    const auto atLeast = [](const std::optional<bool> &mine, const std::optional<bool> &theirs) {
        return !theirs || mine == theirs;
    };
    if (!atLeast(unread, wider.unread) || !atLeast(pinned, wider.pinned) || !atLeast(attachment, wider.attachment))
        return false;
    // If the wider limit is 1 December, 15 November here narrows it; 5 December or no limit at all
    // does not.
    if (wider.before && !(before && *before <= *wider.before))
        return false;
    if (wider.after && !(after && *after >= *wider.after))
        return false;
    // Extra terms at the end can only reject more emails. The wider query's terms are compared
    // place by place, so a different word inserted in front gives false.
    if (terms.size() < wider.terms.size())
        return false;
    for (qsizetype i = 0; i < wider.terms.size(); ++i) {
        const SearchTerm &mine = terms[i];
        const SearchTerm &theirs = wider.terms[i];
        if (mine == theirs)
            continue;
        // Only a word that must be there can grow: a longer excluded word excludes less.
        if (mine.negated || theirs.negated || mine.field != theirs.field || mine.words.size() != theirs.words.size())
            return false;
        // Words before the last match whole and must be equal; the last matches by prefix and may
        // grow. From "rep" to "report" narrows, since a word starting with "report" also starts
        // with "rep". This needs at least one word per term, which parse() ensures.
        const qsizetype last = mine.words.size() - 1;
        for (qsizetype k = 0; k < last; ++k)
            if (mine.words[k] != theirs.words[k])
                return false;
        if (!mine.words[last].startsWith(theirs.words[last]))
            return false;
    }
    return true;
}

QStringList SearchQuery::highlightWords(SearchTerm::Field field) const
{
    QStringList words;
    for (const SearchTerm &term : terms) {
        if (term.negated)
            continue;
        // Terms searched everywhere are marked in every field, the others only in their own. A
        // phrase gives its words separately, so the result no longer tells that they belong
        // together.
        if (term.field == Field::Any || term.field == field)
            words += term.words;
    }
    words.removeDuplicates();
    return words;
}

} // namespace tovira::search
