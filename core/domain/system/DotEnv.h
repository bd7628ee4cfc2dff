#pragma once

#include <QHash>
#include <QString>

#include <stdexcept>

namespace tovira::system {

class NotInitializedError : public std::logic_error
{
public:
    NotInitializedError() : std::logic_error("The configuration (.env) has not been loaded") {}
};

// Reads ".env" text: KEY=value lines with comments, `export `, single and double quotes, and
// $NAME / ${NAME} references to earlier keys. The first occurrence of a key wins.
class DotEnv
{
public:
    static QHash<QString, QString> parse(const QString &text);

    // Loads the text; an empty text is an error (returns false) and leaves the reader unloaded.
    bool load(const QString &text);
    // Loads the asset from a file or resource path; false when it is missing or empty.
    bool loadFile(const QString &path);
    void clear();

    bool isInitialized() const { return m_loaded; }
    // Throws NotInitializedError before `load`. Missing keys give nothing (an empty, null string).
    QString get(const QString &key) const;
    bool contains(const QString &key) const;

    // The process-wide configuration that start-up loads.
    static DotEnv &instance();

private:
    QHash<QString, QString> m_values;
    bool m_loaded = false;
};

} // namespace tovira::system
