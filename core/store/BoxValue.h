#pragma once

#include "BoxKey.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <any>
#include <utility>
#include <variant>
#include <vector>

namespace tovira::store {

class BoxValue;

// How deep general lists, maps and records may nest inside one value. The reader refuses anything
// deeper (no input may exhaust its stack), and the writer never writes what the reader refuses.
inline constexpr int MaxValueNesting = 64;

// Type 10: a list whose elements are typed values of any kind.
using BoxList = std::vector<BoxValue>;
// Type 11: entries in file order; keys are typed values too.
using BoxMap = std::vector<std::pair<BoxValue, BoxValue>>;

// Type 12: keys into a named box. Read only; this program never writes one.
struct BoxReferenceList
{
    QString boxName;
    std::vector<BoxKey> keys;
};

// Types 16 and 18: a date-time as milliseconds since the epoch; type 18 also says whether it is UTC.
struct BoxDateTime
{
    qint64 msecsSinceEpoch = 0;
    bool isUtc = false;
    bool withTimeZone = false; // true for type 18
};

// Type 17: a big integer, kept as its decimal digits.
struct BoxBigInt
{
    QString digits;
};

// Type 32 + t: a record of a registered record type; `value` holds what its adapter reads or writes
// (for Email an EmailPtr, for Attachment an Attachment).
struct BoxRecord
{
    int typeId = -1; // the adapter's type id; -1 when not yet resolved (values about to be written)
    std::any value;
};

// One typed value of the format. The alternatives follow the type table of the box format; the
// writer picks the type byte from the alternative held (see BinaryWriter::writeValue).
class BoxValue
{
public:
    using Variant = std::variant<std::monostate, // 0 none
                                 qint64,         // 1 integer
                                 double,         // 2 floating-point number
                                 bool,           // 3 boolean
                                 QString,        // 4 text
                                 QByteArray,     // 5 byte list
                                 QList<qint64>,  // 6 integer list
                                 QList<double>,  // 7 floating-point list
                                 QList<bool>,    // 8 boolean list
                                 QStringList,    // 9 text list
                                 BoxList,        // 10 general list
                                 BoxMap,         // 11 map
                                 BoxReferenceList, // 12 references into a box
                                 BoxDateTime,    // 16, 18
                                 BoxBigInt,      // 17
                                 BoxRecord>;     // 32 + t

    BoxValue() = default;
    template<typename T>
        requires std::is_constructible_v<Variant, T &&> && (!std::is_same_v<std::remove_cvref_t<T>, BoxValue>)
    BoxValue(T &&value) : m_value(std::forward<T>(value)) // NOLINT: implicit on purpose
    {
    }
    // A record of a registered type, e.g. BoxValue::record(emailPtr).
    template<typename T>
    static BoxValue record(T value)
    {
        return BoxValue(BoxRecord{-1, std::any(std::move(value))});
    }

    const Variant &variant() const { return m_value; }
    Variant &variant() { return m_value; }

    template<typename T>
    bool holds() const { return std::holds_alternative<T>(m_value); }
    template<typename T>
    const T *get() const { return std::get_if<T>(&m_value); }
    template<typename T>
    T *get() { return std::get_if<T>(&m_value); }

    bool isNone() const { return holds<std::monostate>(); }

    // The record of type T held, or nullptr.
    template<typename T>
    const T *recordAs() const
    {
        const BoxRecord *record = get<BoxRecord>();
        return record ? std::any_cast<T>(&record->value) : nullptr;
    }

    // A short name of the held kind, for messages and dumps ("text", "integer", "Email", ...).
    QString kindName() const;

private:
    Variant m_value;
};

} // namespace tovira::store
