#pragma once

#include "BinaryReader.h"
#include "BoxError.h"
#include "BoxValue.h"
#include "TypeAdapter.h"

#include <array>
#include <bitset>

namespace tovira::store {

// The field table of a record payload: one byte field count, then (field number, typed value) pairs.
// Unknown field numbers are read and ignored; a field number that occurs twice keeps its later value.
// Fields can be passed over instead of built (their values checked all the same, see
// BinaryReader::skipValue): then only their shapes are kept, and the check* functions below hold them
// to what the built value's accessor would demand, with the same errors. A text field can also be kept
// as its bytes (checked strict UTF-8, as a text is checked), for a record that keeps them so.
template<int N>
struct RecordFields
{
    static constexpr int TextType = 4; // the type byte of a text

    std::array<BoxValue, N> values;
    std::array<ValueShape, N> shapes;     // for the fields passed over
    std::array<QByteArrayView, N> bytes;  // for the texts kept as bytes (see `asBytes`)
    std::bitset<N> present;
    std::bitset<N> inBytes;

    // `skipped`: the field numbers to pass over. `asBytes`: the fields that, when they hold a text,
    // keep it as its bytes in the reader's data rather than as a decoded text.
    void readFrom(BinaryReader &reader, std::bitset<N> skipped = {}, std::bitset<N> asBytes = {})
    {
        const int count = reader.readByte();
        for (int i = 0; i < count; ++i) {
            const int number = reader.readByte();
            if (number < N && skipped.test(number)) {
                shapes[number] = reader.skipValue();
                present.set(number);
                continue;
            }
            if (number < N && asBytes.test(number)) {
                const int type = reader.readByte();
                if (type == TextType) {
                    bytes[number] = reader.readUtf8Bytes(reader.readUint32());
                    inBytes.set(number);
                } else {
                    values[number] = reader.readValueOfType(type);
                    inBytes.reset(number);
                }
                present.set(number);
                continue;
            }
            BoxValue value = reader.readValue();
            if (number < N) {
                values[number] = std::move(value);
                present.set(number);
            }
        }
    }

    const ValueShape &requiredShape(const char *record, int number, const char *name) const
    {
        if (!present.test(number))
            fail(record, number, name, "is missing");
        return shapes[number];
    }

    // As text(), for a field passed over.
    void checkText(const char *record, int number, const char *name) const
    {
        if (requiredShape(record, number, name).typeByte != 4)
            fail(record, number, name, "is not a text");
    }

    // As textList(), for a field passed over.
    void checkTextList(const char *record, int number, const char *name) const
    {
        const ValueShape &shape = requiredShape(record, number, name);
        if (!(shape.typeByte == 9 || (shape.typeByte == 10 && shape.textsOnly) || shape.isEmptyList()))
            fail(record, number, name, "is not a list of texts");
    }

    // A general list whose elements are all records of the type `T` (or an empty list of any kind),
    // for a field passed over. Returns whether it has elements.
    template<typename T>
    bool checkRecordList(const char *record, int number, const char *name, const char *problem) const
    {
        const ValueShape &shape = requiredShape(record, number, name);
        if (shape.isEmptyList())
            return false;
        if (shape.typeByte != 10 || !shape.elementAdapter || shape.elementAdapter->valueType() != typeid(T))
            fail(record, number, name, problem);
        return true;
    }

    [[noreturn]] static void fail(const char *record, int number, const char *name, const char *problem)
    {
        throw BoxError(QStringLiteral("Cannot read %1: field %2 (%3) %4.")
                           .arg(QLatin1String(record))
                           .arg(number)
                           .arg(QLatin1String(name), QLatin1String(problem)));
    }

    BoxValue &required(const char *record, int number, const char *name)
    {
        if (!present.test(number))
            fail(record, number, name, "is missing");
        return values[number];
    }

    // A text kept as its bytes (readFrom's `asBytes`), with text()'s errors.
    QByteArrayView utf8Text(const char *record, int number, const char *name) const
    {
        if (!present.test(number))
            fail(record, number, name, "is missing");
        if (!inBytes.test(number))
            fail(record, number, name, "is not a text");
        return bytes[number];
    }

    QString text(const char *record, int number, const char *name)
    {
        QString *text = required(record, number, name).template get<QString>();
        if (!text)
            fail(record, number, name, "is not a text");
        return std::move(*text);
    }

    // A text list (type 9), or any other list kind whose elements are all texts (an empty list of
    // any kind included), as a dynamically typed reader would accept it.
    QStringList textList(const char *record, int number, const char *name)
    {
        BoxValue &value = required(record, number, name);
        if (QStringList *list = value.template get<QStringList>())
            return std::move(*list);
        if (BoxList *list = value.template get<BoxList>()) {
            QStringList texts;
            texts.reserve(qsizetype(list->size()));
            for (BoxValue &element : *list) {
                QString *text = element.template get<QString>();
                if (!text)
                    fail(record, number, name, "is not a list of texts");
                texts.append(std::move(*text));
            }
            return texts;
        }
        if (isEmptyList(value))
            return {};
        fail(record, number, name, "is not a list of texts");
    }

    static bool isEmptyList(const BoxValue &value)
    {
        if (auto bytes = value.template get<QByteArray>())
            return bytes->isEmpty();
        if (auto ints = value.template get<QList<qint64>>())
            return ints->isEmpty();
        if (auto doubles = value.template get<QList<double>>())
            return doubles->isEmpty();
        if (auto bools = value.template get<QList<bool>>())
            return bools->isEmpty();
        if (auto texts = value.template get<QStringList>())
            return texts->isEmpty();
        if (auto list = value.template get<BoxList>())
            return list->empty();
        return false;
    }
};

} // namespace tovira::store
