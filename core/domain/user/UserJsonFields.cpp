/*
 * Reads required JSON members through one shared helper that checks presence first and type
 * second, then converts. Each public reader supplies a type test and the words that describe the
 * type in the error.
 */
#include "UserJsonFields.h"

#include "domain/email/RecordError.h"

#include <QJsonValue>

namespace tovira::user::json {

namespace {

QJsonValue requiredValue(const QJsonObject &object, const QString &context, QStringView key,
                         bool typeMatches(const QJsonValue &), const char *expected)
{
    const QJsonValue value = object.value(key);
    // Only an absent key is undefined. A JSON null gets past this test and fails the next one, so
    // it is reported as a wrong type.
    if (value.isUndefined())
        throw email::RecordError(QStringLiteral("%1 has no \"%2\"").arg(context, key));
    // QJsonValue conversions return a default on a mismatch instead of failing, so without this
    // test a numeric "id" of 5 would become an empty text.
    if (!typeMatches(value))
        throw email::RecordError(
            QStringLiteral("%1: \"%2\" must be %3").arg(context, key, QLatin1String(expected)));
    return value;
}

} // namespace

// An empty string is accepted: only the type is checked.
QString requiredText(const QJsonObject &object, const QString &context, QStringView key)
{
    return requiredValue(
               object, context, key, [](const QJsonValue &v) { return v.isString(); }, "a string")
        .toString();
}

bool requiredBool(const QJsonObject &object, const QString &context, QStringView key)
{
    // No coercion takes place: 1 or "true" is refused.
    return requiredValue(
               object, context, key, [](const QJsonValue &v) { return v.isBool(); }, "a boolean")
        .toBool();
}

QJsonArray requiredArray(const QJsonObject &object, const QString &context, QStringView key)
{
    return requiredValue(
               object, context, key, [](const QJsonValue &v) { return v.isArray(); }, "an array")
        .toArray();
}

QJsonObject requiredObject(const QJsonObject &object, const QString &context, QStringView key)
{
    return requiredValue(
               object, context, key, [](const QJsonValue &v) { return v.isObject(); }, "an object")
        .toObject();
}

} // namespace tovira::user::json
