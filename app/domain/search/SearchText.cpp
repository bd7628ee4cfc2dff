#include "SearchText.h"

#include "domain/email/Email.h"

#include <array>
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

} // namespace tovira::search
