#include "AttachmentResponse.h"

#include "domain/email/RecordError.h"

#include <cmath>

namespace tovira::email {

AttachmentResponse AttachmentResponse::fromJson(const QJsonObject &json)
{
    const QJsonValue size = json.value(QStringLiteral("size"));
    const QJsonValue data = json.value(QStringLiteral("data"));
    if (size.isUndefined() || data.isUndefined())
        throw RecordError(QStringLiteral("An attachment answer needs \"size\" and \"data\""));
    const double number = size.toDouble(-1);
    if (!size.isDouble() || !std::isfinite(number) || std::trunc(number) != number || number < 0 ||
        number > 9007199254740992.0)
        throw RecordError(QStringLiteral("\"size\" must be a whole number of bytes"));
    if (!data.isString())
        throw RecordError(QStringLiteral("\"data\" must be a string"));
    return {static_cast<qint64>(number), data.toString()};
}

AttachmentResponse AttachmentResponse::fromJsonValue(const QJsonValue &body)
{
    if (!body.isObject())
        throw RecordError(QStringLiteral("An attachment answer must be a JSON object"));
    return fromJson(body.toObject());
}

QJsonObject AttachmentResponse::toJson() const
{
    return {{QStringLiteral("size"), size}, {QStringLiteral("data"), data}};
}

} // namespace tovira::email
