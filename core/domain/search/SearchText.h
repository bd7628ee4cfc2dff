#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <string>
#include <string_view>

namespace tovira::email {
struct Email;
}

namespace tovira::search {

// How search compares text: word by word, without case and without accents, so that "koln" finds
// "Köln" and "STRASSE" finds "strasse". A word is a run of letters and digits; everything else
// (spaces, punctuation, "@" and "." of an address) separates words.

// A character as search compares it: its base letter without accents, case-folded. Combining marks
// fold to 0 (they are dropped). Code units of surrogate pairs stay as they are.
char16_t foldChar(char16_t c);

// The folded words of a text, in order.
QStringList foldedWords(QStringView text);

// A word of a text: where it stands in the text, and its folded form.
struct WordSpan
{
    qsizetype start = 0;
    qsizetype length = 0;
};

// Calls `visit(std::u16string_view folded, WordSpan span)` for each word of `text` in order; stops
// early and returns true as soon as `visit` returns true.
template<typename Visit>
bool forEachWord(QStringView text, Visit &&visit);

bool isWordChar(char16_t c);

// The plain-text body of a message, as search reads it.
QString bodyOf(const email::Email &email);

// The short texts of a message that search reads in memory on every keystroke (sender name and
// address, subject, preview), folded once. Every word stands after one space and every text ends
// with a newline: "Ada Lovelace" and "Köln, again" give " ada lovelace\n koln again\n". A word
// with a given prefix is then " " + prefix anywhere in the text, and a phrase is " a b c": the
// space inside it cannot match across two texts, whose words a newline parts.
struct FoldedFields
{
    // The texts as they were folded, sharing their data with the record's: a record whose text
    // changes holds another string, and its fields are folded again.
    QString senderName;
    QString receivedFrom;
    QByteArray texts; // the record's block of subject and preview (Email::packedTexts)

    // The folded text, one byte a character when every folded character fits (almost all mail),
    // else in UTF-16.
    std::string narrow;
    std::u16string wide;
    bool isWide = false;

    // Where the texts end: sender name and address [0, fromEnd), subject [fromEnd, subjectEnd),
    // preview [subjectEnd, size).
    std::size_t fromEnd = 0;
    std::size_t subjectEnd = 0;

    bool foldedFrom(const email::Email &email) const;
};

// The message's folded fields, made when first asked for and kept with the record while its texts
// stay the same.
const FoldedFields &foldedFields(const email::Email &email);

// Words to look for in folded fields: " w1 w2 ... wn", in both widths (the narrow form is empty
// when a character does not fit in a byte: such a needle is never in a narrow text).
struct FoldedNeedle
{
    std::string narrow;
    std::u16string wide;
    bool fitsNarrow = true;

    static FoldedNeedle of(const QStringList &foldedWords);
};

// Whether the folded text between `from` and `to` holds the needle.
bool foldedHas(const FoldedFields &fields, std::size_t from, std::size_t to, const FoldedNeedle &needle);

// Implementation of the template.
template<typename Visit>
bool forEachWord(QStringView text, Visit &&visit)
{
    std::u16string word;
    qsizetype start = -1;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i <= size; ++i) {
        const char16_t c = i < size ? text[i].unicode() : u' ';
        if (i < size && isWordChar(c)) {
            if (start < 0) {
                start = i;
                word.clear();
            }
            if (const char16_t folded = foldChar(c))
                word.push_back(folded);
            continue;
        }
        if (start >= 0) {
            if (!word.empty() && visit(std::u16string_view(word), WordSpan{start, i - start}))
                return true;
            start = -1;
        }
    }
    return false;
}

} // namespace tovira::search
