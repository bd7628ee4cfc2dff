#pragma once

#include <QString>

#include <optional>

namespace tovira::platform {

class DocumentsDirectory
{
public:
    virtual ~DocumentsDirectory() = default;

    // The user's documents directory, or nothing when the platform has none.
    virtual std::optional<QString> path() const = 0;
};

} // namespace tovira::platform
