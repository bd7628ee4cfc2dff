/*
 * Names the kind of value held, for messages and dumps.
 */
#include "BoxValue.h"

namespace tovira::store {

QString BoxValue::kindName() const
{
    // Same order as Variant's alternatives, one name for each: BoxDateTime has index 13, so it
    // gives "date-time".
    static const char *const names[] = {"none", "integer", "float", "boolean", "text", "byte list",
                                        "integer list", "float list", "boolean list", "text list", "list",
                                        "map", "reference list", "date-time", "big integer", "record"};
    return QString::fromLatin1(names[m_value.index()]);
}

} // namespace tovira::store
