#include "QtDocumentsDirectory.h"

#include <QStandardPaths>

std::optional<QString> QtDocumentsDirectory::path() const
{
    const QString location = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (location.isEmpty())
        return std::nullopt;
    return location;
}

std::optional<QString> QtDocumentsDirectory::appDataPath() const
{
    // $XDG_DATA_HOME/tovira (normally ~/.local/share/tovira), the same for the program and its tools.
    // AppDataLocation would add the organisation and application names ("Tovira/Tovira"), and the
    // tools run under names of their own.
    const QString location = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (location.isEmpty())
        return std::nullopt;
    return location + QStringLiteral("/tovira");
}
