/*
 * Gives keys their text, their order and their size in the file, so that sorting and the length
 * limit follow the format.
 */
#include "BoxKey.h"

namespace tovira::store {

const QString &BoxKey::text() const
{
    // An integer key has no text; a static empty one lets the function return a reference that
    // stays valid.
    static const QString none;
    const QString *text = std::get_if<QString>(&m_key);
    return text ? *text : none;
}

QString BoxKey::toString() const
{
    return isInteger() ? QString::number(toInteger()) : text();
}

std::strong_ordering operator<=>(const BoxKey &a, const BoxKey &b)
{
    // The kind decides before the value: integer 10 sorts before text "1".
    if (a.isInteger() != b.isInteger())
        return a.isInteger() ? std::strong_ordering::less : std::strong_ordering::greater;
    if (a.isInteger())
        return a.toInteger() <=> b.toInteger();
    // QString::compare compares UTF-16 code units, which is the order of the format.
    const int c = QString::compare(a.text(), b.text(), Qt::CaseSensitive);
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

qsizetype utf8Length(QStringView text)
{
    qsizetype bytes = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            // A pair is counted once, at its high half, and the low half is skipped: an emoji adds
            // 4, not 6.
            bytes += 4;
            ++i;
        } else {
            bytes += 3; // includes unpaired surrogates, written as U+FFFD
        }
    }
    return bytes;
}

} // namespace tovira::store
