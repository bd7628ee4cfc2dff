#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tovira::platform {

class FileDialogs
{
public:
    virtual ~FileDialogs() = default;

    // Asks where to save a file; the callback gets the chosen path, or nothing when the user cancels.
    virtual void saveFile(const QString &title, const QString &suggestedName,
                          std::function<void(std::optional<QString> path)> done) = 0;

    // Asks for files to open; the callback gets the chosen paths, empty when the user cancels. A
    // desktop without such a dialog answers with none.
    virtual void openFiles(const QString &title, std::function<void(QStringList paths)> done)
    {
        Q_UNUSED(title);
        done({});
    }
};

} // namespace tovira::platform
