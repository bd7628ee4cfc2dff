/*
 * Reads optional members out of a JSON object and decodes Base64 and UTF-8, refusing malformed
 * input rather than repairing it. The member readers throw RecordError on a wrong type, while the
 * decoders return false and leave `out` as it was. optionalBase64Text joins the two: it passes the
 * text through both decoders in turn and changes a false into a RecordError that names the key.
 */
#include "JsonFields.h"

#include "RecordError.h"

#include <QJsonArray>
#include <QStringDecoder>

#include <cmath>

namespace tovira::email::json {

namespace {

QString typeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    default:
        return QStringLiteral("null");
    }
}

[[noreturn]] void wrongType(QStringView key, const QString &expected, const QJsonValue &value)
{
    // The multi-argument arg() fills its placeholders in one pass, so a key that itself contains
    // "%2" is shown as it stands.
    throw RecordError(QStringLiteral("\"%1\" must be %2, not %3").arg(key, expected, typeName(value)));
}

} // namespace

QString optionalText(const QJsonObject &json, QStringView key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isString())
        wrongType(key, QStringLiteral("a string"), value);
    return value.toString();
}

QStringList optionalTextList(const QJsonObject &json, QStringView key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        wrongType(key, QStringLiteral("an array of strings"), value);
    QStringList list;
    const QJsonArray array = value.toArray();
    list.reserve(array.size());
    for (const QJsonValue &element : array) {
        // One bad element refuses the whole list, and null is not excused here as it is for the
        // list itself. The error names the element's type: ["a", 5] ends in "must be an array of
        // strings, not a number".
        if (!element.isString())
            wrongType(key, QStringLiteral("an array of strings"), element);
        list.append(element.toString());
    }
    return list;
}

qint64 optionalInteger(const QJsonObject &json, QStringView key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return 0;
    // JSON has one number type; a value is an integer when it has no fractional part.
    if (!value.isDouble())
        wrongType(key, QStringLiteral("an integer"), value);
    const double number = value.toDouble();
    // Up to 2^53 a double holds every whole number exactly; beyond it neighbours merge, so the
    // value read might not be the one written. 3.0 passes, 3.5 is refused. The bound also keeps
    // the cast below within qint64.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9007199254740992.0)
        throw RecordError(QStringLiteral("\"%1\" must be an integer").arg(key));
    return static_cast<qint64>(number);
}

bool decodeBase64Strict(const QByteArray &base64, QByteArray &out)
{
    // Standard alphabet with its padding: the length is always a multiple of four.
    if (base64.size() % 4 != 0)
        return false;
    auto result = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return false;
    out = std::move(result.decoded);
    return true;
}

bool decodeUtf8Strict(const QByteArray &bytes, QString &out)
{
    // Stateless makes a sequence cut off at the end an error instead of a remainder kept for a
    // next call. A leading byte order mark stays in the text. Decoding happens as the result
    // becomes a QString, so hasError() must be asked after that.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return false;
    out = std::move(text);
    return true;
}

bool decodeBase64Body(QStringView text, QByteArray &out)
{
    QByteArray compact;
    compact.reserve(text.size());
    bool standard = false;
    bool urlSafe = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\r' || u == u'\n')
            continue;
        // Anything outside ASCII is never Base64; refuse it before it could be folded into '?'.
        if (u > 0x7f)
            return false;
        standard = standard || u == u'+' || u == u'/';
        urlSafe = urlSafe || u == u'-' || u == u'_';
        compact.append(char(u));
    }
    if (standard && urlSafe)
        return false; // one text, one alphabet
    // Padding, when present, only at the end and exactly as much as the length asks for.
    qsizetype data = compact.size();
    while (data > 0 && compact.at(data - 1) == '=')
        --data;
    // With "QQ==" two data characters remain and two "=" are due, so it passes, as does a bare
    // "QQ"; "QQ=" is refused.
    const qsizetype padding = compact.size() - data;
    const qsizetype remainder = data % 4;
    if (remainder == 1)
        return false; // no whole bytes end this way
    if (padding != 0 && (remainder == 0 || padding != 4 - remainder))
        return false;
    compact.truncate(data);
    if (urlSafe) {
        for (char &c : compact) {
            if (c == '-')
                c = '+';
            else if (c == '_')
                c = '/';
        }
    }
    // The strict decoder wants full groups of four, so the padding stripped above is put back, or
    // supplied where the text had none: "QUI" becomes "QUI=".
    if (remainder != 0)
        compact.append(4 - remainder, '=');
    return decodeBase64Strict(compact, out);
}

QString optionalBase64Text(const QJsonObject &json, QStringView key)
{
    const QString encoded = optionalText(json, key);
    if (encoded.isEmpty())
        return {};
    QByteArray bytes;
    if (!decodeBase64Body(encoded, bytes))
        throw RecordError(QStringLiteral("\"%1\" is not valid Base64").arg(key));
    QString text;
    if (!decodeUtf8Strict(bytes, text))
        throw RecordError(QStringLiteral("\"%1\" is not valid UTF-8").arg(key));
    return text;
}

} // namespace tovira::email::json
