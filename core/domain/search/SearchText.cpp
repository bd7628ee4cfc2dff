#include "SearchText.h"

#include "domain/email/Email.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace tovira::search {

namespace {

// One entry per UTF-16 code unit, built once: the base character of its canonical decomposition
// (followed down to the end), case-folded; 0 for a combining mark.
std::unique_ptr<std::array<char16_t, 0x10000>> buildFoldTable()
{
    auto table = std::make_unique<std::array<char16_t, 0x10000>>();
    for (char32_t u = 0; u < 0x10000; ++u) {
        QChar c(static_cast<char16_t>(u));
        if (c.isSurrogate()) {
            (*table)[u] = static_cast<char16_t>(u);
            continue;
        }
        if (c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_Enclosing) {
            (*table)[u] = 0;
            continue;
        }
        for (int depth = 0; depth < 4 && c.decompositionTag() == QChar::Canonical; ++depth) {
            const QString parts = c.decomposition();
            if (parts.isEmpty() || parts.at(0).isSurrogate())
                break;
            c = parts.at(0);
        }
        (*table)[u] = c.toCaseFolded().unicode();
    }
    return table;
}

const std::array<char16_t, 0x10000> &foldTable()
{
    static const auto table = buildFoldTable();
    return *table;
}

} // namespace

char16_t foldChar(char16_t c)
{
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    return foldTable()[c];
}

bool isWordChar(char16_t c)
{
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    const QChar ch(c);
    // Surrogates carry letters outside the basic plane (CJK extensions, historic scripts); they are
    // kept inside words rather than splitting them.
    return ch.isLetterOrNumber() || ch.isMark() || ch.isSurrogate();
}

QStringList foldedWords(QStringView text)
{
    QStringList words;
    forEachWord(text, [&](std::u16string_view word, WordSpan) {
        words.append(QString(reinterpret_cast<const QChar *>(word.data()), qsizetype(word.size())));
        return false;
    });
    return words;
}

QString bodyOf(const email::Email &email)
{
    // A stored message's body is read from the local store; one it cannot read is searched without.
    try {
        return email.textData();
    } catch (const std::exception &error) {
        qWarning("Searching the message %s without its body: %s", qUtf8Printable(email.id), error.what());
        return {};
    }
}

namespace {

// The same text: a record's string that changed is another string, since the fields hold a share of
// the old one.
bool same(const QString &kept, const QString &now)
{
    return kept.size() == now.size() && (kept.isEmpty() || kept.constData() == now.constData());
}

void appendFolded(std::u16string &out, const QString &text)
{
    forEachWord(text, [&](std::u16string_view word, WordSpan) {
        out.push_back(u' ');
        out.append(word);
        return false;
    });
    out.push_back(u'\n');
}

} // namespace

bool FoldedFields::foldedFrom(const email::Email &email) const
{
    return same(senderName, email.senderName) && same(receivedFrom, email.receivedFrom)
           && texts.size() == email.packedTexts().size()
           && (texts.isEmpty() || texts.constData() == email.packedTexts().constData());
}

const FoldedFields &foldedFields(const email::Email &email)
{
    if (email.foldedFields && email.foldedFields->foldedFrom(email))
        return *email.foldedFields;
    auto fields = std::make_shared<FoldedFields>();
    fields->senderName = email.senderName;
    fields->receivedFrom = email.receivedFrom;
    fields->texts = email.packedTexts();
    std::u16string text;
    appendFolded(text, email.senderName);
    appendFolded(text, email.receivedFrom);
    fields->fromEnd = text.size();
    appendFolded(text, email.subject());
    fields->subjectEnd = text.size();
    appendFolded(text, email.emailPreview());
    fields->isWide = std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xff; });
    if (fields->isWide) {
        fields->wide = std::move(text);
    } else {
        fields->narrow.resize(text.size());
        std::transform(text.begin(), text.end(), fields->narrow.begin(), [](char16_t c) { return char(c); });
    }
    email.foldedFields = std::move(fields);
    return *email.foldedFields;
}

FoldedNeedle FoldedNeedle::of(const QStringList &foldedWords)
{
    FoldedNeedle needle;
    for (const QString &word : foldedWords) {
        needle.wide.push_back(u' ');
        needle.wide.append(reinterpret_cast<const char16_t *>(word.constData()), std::size_t(word.size()));
    }
    needle.fitsNarrow = std::all_of(needle.wide.begin(), needle.wide.end(), [](char16_t c) { return c <= 0xff; });
    if (needle.fitsNarrow) {
        needle.narrow.resize(needle.wide.size());
        std::transform(needle.wide.begin(), needle.wide.end(), needle.narrow.begin(), [](char16_t c) { return char(c); });
    }
    return needle;
}

bool foldedHas(const FoldedFields &fields, std::size_t from, std::size_t to, const FoldedNeedle &needle)
{
    if (needle.wide.empty())
        return false;
    if (fields.isWide)
        return std::u16string_view(fields.wide).substr(from, to - from).find(needle.wide) != std::u16string_view::npos;
    if (!needle.fitsNarrow)
        return false;
    // glibc's memmem skips through text much faster than a search for the needle's first byte, a
    // space that begins every word.
    return to > from && ::memmem(fields.narrow.data() + from, to - from, needle.narrow.data(), needle.narrow.size()) != nullptr;
}

} // namespace tovira::search
