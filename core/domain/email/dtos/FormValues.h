#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// Readers for the compose form's values. A missing key or a null value is absent; a present value
// that is not text is an email::RecordError naming the key.
namespace tovira::email::form {

std::optional<QString> optionalText(const QVariantMap &values, const QString &key);
QString requiredText(const QVariantMap &values, const QString &key);

} // namespace tovira::email::form
