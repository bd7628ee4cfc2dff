#pragma once

#include <QByteArray>
#include <QList>

#include <optional>
#include <utility>

namespace tovira::api {

// Header fields in the order they were given. Names compare without regard to case, so setting a
// field replaces every earlier field of that name however it was spelled.
class HttpHeaders
{
public:
    using Field = std::pair<QByteArray, QByteArray>;

    HttpHeaders() = default;
    HttpHeaders(QList<Field> fields) : m_fields(std::move(fields)) {}

    void set(const QByteArray &name, const QByteArray &value);
    void append(const QByteArray &name, const QByteArray &value) { m_fields.append({name, value}); }
    void remove(const QByteArray &name);

    // The first field of that name.
    std::optional<QByteArray> value(const QByteArray &name) const;
    // Every field of that name, in order.
    QList<QByteArray> values(const QByteArray &name) const;
    bool contains(const QByteArray &name) const { return value(name).has_value(); }

    const QList<Field> &fields() const { return m_fields; }
    bool isEmpty() const { return m_fields.isEmpty(); }

private:
    QList<Field> m_fields;
};

} // namespace tovira::api
