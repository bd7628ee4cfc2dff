#pragma once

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
