#pragma once

#include <QString>

#include <compare>
#include <variant>

namespace tovira::store {

// A key of a box: an unsigned 32-bit integer or a text. Keys are ordered integers first (ascending),
// then texts by their UTF-16 code units; every listing of a box follows this order.
class BoxKey
{
public:
    // A text key may hold at most this many UTF-8 bytes: the file stores its length in one byte.
    static constexpr qsizetype MaxTextKeyBytes = 255;

    BoxKey() : m_key(QString()) {}
    BoxKey(QString text) : m_key(std::move(text)) {}           // NOLINT: implicit on purpose
    BoxKey(const char *text) : m_key(QString::fromUtf8(text)) {} // NOLINT
    static BoxKey integer(quint32 value) { BoxKey key; key.m_key = value; return key; }

    bool isInteger() const { return std::holds_alternative<quint32>(m_key); }
    bool isText() const { return std::holds_alternative<QString>(m_key); }
    quint32 toInteger() const { return isInteger() ? std::get<quint32>(m_key) : 0; }
    const QString &text() const;

    // For messages: the text itself, or the integer in decimal.
    QString toString() const;

    friend bool operator==(const BoxKey &a, const BoxKey &b) { return a.m_key == b.m_key; }
    friend std::strong_ordering operator<=>(const BoxKey &a, const BoxKey &b);

private:
    std::variant<quint32, QString> m_key;
};

// The number of bytes a text takes in the file's UTF-8 (unpaired surrogates count as U+FFFD, three
// bytes, as they are written).
qsizetype utf8Length(QStringView text);

} // namespace tovira::store
