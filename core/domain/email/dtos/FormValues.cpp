#include "FormValues.h"

#include "domain/email/RecordError.h"

namespace tovira::email::form {

std::optional<QString> optionalText(const QVariantMap &values, const QString &key)
{
    const auto it = values.constFind(key);
    if (it == values.constEnd() || !it->isValid() || it->isNull())
        return std::nullopt;
    if (it->typeId() != QMetaType::QString)
        throw RecordError(QStringLiteral("The form value \"%1\" must be text").arg(key));
    return it->toString();
}

QString requiredText(const QVariantMap &values, const QString &key)
{
    std::optional<QString> text = optionalText(values, key);
    if (!text)
        throw RecordError(QStringLiteral("The form value \"%1\" is missing").arg(key));
    return *text;
}

} // namespace tovira::email::form
