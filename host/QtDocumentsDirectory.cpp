#include "QtDocumentsDirectory.h"

#include <QStandardPaths>

std::optional<QString> QtDocumentsDirectory::path() const
{
    const QString location = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (location.isEmpty())
        return std::nullopt;
    return location;
}
