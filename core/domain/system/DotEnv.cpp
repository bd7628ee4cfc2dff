/*
 * Parses ".env" text into a key-value table and answers lookups from it. Loading replaces the
 * whole table and marks it as loaded; until then, and again after a clear, lookups throw. Parsing
 * goes line by line from the top, and a value can refer to keys set above it.
 */
#include "DotEnv.h"

#include <QFile>
#include <QRegularExpression>

namespace tovira::system {

namespace {

// A "#" with no quote character anywhere after it starts a comment.
qsizetype commentStart(const QString &line)
{
    static const QRegularExpression comment(QStringLiteral("#[^'\"]*$"));
    const auto match = comment.match(line);
    return match.hasMatch() ? match.capturedStart() : -1;
}

QString expandReferences(const QString &value, const QHash<QString, QString> &known)
{
    // Group 1 is an optional backslash, group 2 a name in braces and group 3 a bare name. A "$"
    // with no valid name after it does not match and is copied unchanged.
    static const QRegularExpression reference(
        QStringLiteral(R"((\\?)\$(?:\{([A-Za-z_][A-Za-z0-9_]*)\}|([A-Za-z_][A-Za-z0-9_]*)))"));
    QString result;
    qsizetype last = 0;
    auto it = reference.globalMatch(value);
    while (it.hasNext()) {
        const auto match = it.next();
        result += QStringView(value).mid(last, match.capturedStart() - last);
        if (!match.capturedView(1).isEmpty()) {
            // An escaped reference stays as written, without its backslash.
            result += match.capturedView(0).mid(1);
        } else {
            const QString name = match.captured(2).isEmpty() ? match.captured(3) : match.captured(2);
            // An unknown name expands to nothing. With A=1 known, "${A}2" gives "12" and "\$A"
            // gives "$A".
            result += known.value(name);
        }
        last = match.capturedEnd();
    }
    result += QStringView(value).mid(last);
    return result;
}

bool enclosedIn(const QString &value, QChar quote)
{
    // The size test keeps a lone quote character, which is front and back at once, from counting
    // as a pair.
    return value.size() >= 2 && value.front() == quote && value.back() == quote;
}

} // namespace

QHash<QString, QString> DotEnv::parse(const QString &text)
{
    QHash<QString, QString> values;
    const auto lines = QStringView(text).split(QLatin1Char('\n'));
    for (QStringView rawLine : lines) {
        QString line = rawLine.toString();
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const qsizetype hash = commentStart(line);
        if (hash >= 0)
            line.truncate(hash);
        line = line.trimmed();
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;

        QString key = line.left(equals);
        if (key.startsWith(QLatin1String("export ")))
            key.remove(0, 7);
        key = key.trimmed();
        // The first definition of a key wins; later ones are skipped.
        if (key.isEmpty() || values.contains(key))
            continue;

        QString value = line.mid(equals + 1).trimmed();
        if (enclosedIn(value, QLatin1Char('\''))) {
            // Single quotes keep the value literal: references are not expanded, and only \' is
            // unescaped.
            value = value.mid(1, value.size() - 2).replace(QLatin1String("\\'"), QLatin1String("'"));
        } else if (enclosedIn(value, QLatin1Char('"'))) {
            value = value.mid(1, value.size() - 2)
                        .replace(QLatin1String("\\\""), QLatin1String("\""))
                        .replace(QLatin1String("\\n"), QLatin1String("\n"));
            value = expandReferences(value, values);
        } else {
            // Catches a "#" that commentStart passed over because a quote follows it, as in "A=x #
            // it's", which gives "x".
            const qsizetype valueHash = value.indexOf(QLatin1Char('#'));
            if (valueHash >= 0)
                value.truncate(valueHash);
            value = expandReferences(value.trimmed(), values);
        }
        values.insert(key, value);
    }
    return values;
}

bool DotEnv::load(const QString &text)
{
    // Blank text changes nothing, so values loaded earlier stay. Text holding only comments does
    // load, as an empty table.
    if (text.trimmed().isEmpty())
        return false;
    m_values = parse(text);
    m_loaded = true;
    return true;
}

bool DotEnv::loadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return load(QString::fromUtf8(file.readAll()));
}

void DotEnv::clear()
{
    m_values.clear();
    m_loaded = false;
}

QString DotEnv::get(const QString &key) const
{
    if (!m_loaded)
        throw NotInitializedError();
    // A missing key reads as an empty string; contains tells it apart from an empty value.
    return m_values.value(key);
}

bool DotEnv::contains(const QString &key) const
{
    if (!m_loaded)
        throw NotInitializedError();
    return m_values.contains(key);
}

DotEnv &DotEnv::instance()
{
    static DotEnv env;
    return env;
}

} // namespace tovira::system
