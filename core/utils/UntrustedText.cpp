/*
 * Copies the text in one pass, dropping some directional controls, while counting the isolates
 * still open and noting whether the text needs a wrapper. What is still open is closed after the
 * pass, and only then is the wrapper added.
 */
#include "UntrustedText.h"

namespace tovira::utils {

namespace {

constexpr char16_t firstStrongIsolate = 0x2068;
constexpr char16_t popDirectionalIsolate = 0x2069;

bool isEmbeddingOrOverride(char16_t c)
{
    return c >= 0x202A && c <= 0x202E; // LRE, RLE, PDF, LRO, RLO
}

bool isIsolateInitiator(char16_t c)
{
    return c >= 0x2066 && c <= 0x2068; // LRI, RLI, FSI
}

} // namespace

QString isolateUntrusted(const QString &text)
{
    QString cleaned;
    cleaned.reserve(text.size() + 2);
    // Never falls below zero, since an end mark with nothing open is dropped.
    int openIsolates = 0;
    bool needsIsolate = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (isEmbeddingOrOverride(u))
            continue;
        if (isIsolateInitiator(u)) {
            ++openIsolates;
            needsIsolate = true;
        } else if (u == popDirectionalIsolate) {
            if (openIsolates == 0)
                continue; // would close an isolate around this text
            --openIsolates;
        } else if (!needsIsolate) {
            // A surrogate pair is looked at as one character.
            const char32_t code = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                                      ? QChar::surrogateToUcs4(c, text.at(i + 1))
                                      : char32_t(u);
            const QChar::Direction direction = QChar::direction(code);
            // Once set, the flag stays set, and later characters skip the direction lookup.
            needsIsolate = direction == QChar::DirR || direction == QChar::DirAL || direction == QChar::DirAN;
        }
        cleaned.append(c);
    }
    // This must precede the wrapping: with an inner isolate left open, the wrapper's end mark
    // would close that one and leave the wrapper itself open.
    for (; openIsolates > 0; --openIsolates)
        cleaned.append(QChar(popDirectionalIsolate));
    if (!needsIsolate)
        return cleaned;
    return QChar(firstStrongIsolate) + cleaned + QChar(popDirectionalIsolate);
}

} // namespace tovira::utils
