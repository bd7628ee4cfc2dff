#include "AvatarLook.h"

#include <QRegularExpression>
#include <QStringList>

namespace tovira::widgets {

namespace {

// The first letter or digit of a word, as a whole code point, in capitals.
QString firstLetter(const QString &word)
{
    for (qsizetype i = 0; i < word.size(); ++i) {
        char32_t code = word.at(i).unicode();
        qsizetype length = 1;
        if (word.at(i).isHighSurrogate() && i + 1 < word.size() && word.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(word.at(i), word.at(i + 1));
            length = 2;
        }
        if (QChar::isLetterOrNumber(code))
            return word.mid(i, length).toUpper();
        i += length - 1;
    }
    return {};
}

// The words that hold a letter or digit, in order.
QStringList wordsOf(const QString &text, const QRegularExpression &separators)
{
    QStringList words;
    for (const QString &word : text.split(separators, Qt::SkipEmptyParts)) {
        if (!firstLetter(word).isEmpty())
            words.append(word);
    }
    return words;
}

QString initialsOf(const QStringList &words)
{
    if (words.isEmpty())
        return {};
    if (words.size() == 1)
        return firstLetter(words.first());
    return firstLetter(words.first()) + firstLetter(words.last());
}

} // namespace

QString AvatarLook::initials(const QString &name, const QString &address)
{
    static const QRegularExpression spaces(QStringLiteral("[\\s,\"'()<>]+"));
    QString fromName = initialsOf(wordsOf(name, spaces));
    if (!fromName.isEmpty())
        return fromName;

    static const QRegularExpression parts(QStringLiteral("[._+\\-\\s]+"));
    const QString local = address.section(QLatin1Char('@'), 0, 0);
    const QStringList words = wordsOf(local, parts);
    if (words.size() >= 2)
        return firstLetter(words.at(0)) + firstLetter(words.at(1));
    const QString one = initialsOf(words);
    return one.isEmpty() ? QStringLiteral("?") : one;
}

const QList<QColor> &AvatarLook::palette()
{
    // Deep shades: white text on each has a contrast ratio of at least 4.5 to 1, and each stands
    // apart from both the light and the dark page.
    static const QList<QColor> colors = {
        QColor(0xC6, 0x28, 0x28), QColor(0xAD, 0x14, 0x57), QColor(0x6A, 0x1B, 0x9A), QColor(0x45, 0x27, 0xA0),
        QColor(0x28, 0x35, 0x93), QColor(0x15, 0x65, 0xC0), QColor(0x00, 0x69, 0x5C), QColor(0x2E, 0x7D, 0x32),
        QColor(0xBF, 0x36, 0x0C), QColor(0x5D, 0x40, 0x37), QColor(0x45, 0x5A, 0x64), QColor(0x00, 0x60, 0x64),
    };
    return colors;
}

QColor AvatarLook::colorFor(const QString &address)
{
    // FNV-1a over the address's bytes: the same on every run (unlike qHash, which is seeded).
    quint32 hash = 2166136261u;
    for (const char byte : address.trimmed().toLower().toUtf8()) {
        hash ^= static_cast<quint8>(byte);
        hash *= 16777619u;
    }
    const QList<QColor> &colors = palette();
    return colors.at(static_cast<qsizetype>(hash % static_cast<quint32>(colors.size())));
}

} // namespace tovira::widgets
