#pragma once

#include <QString>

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
};

} // namespace tovira::platform
