#pragma once

#include <QString>

#include <optional>

namespace tovira::platform {

// The standard directories of the platform.
class DocumentsDirectory
{
public:
    virtual ~DocumentsDirectory() = default;

    // The user's documents directory, or nothing when the platform has none.
    virtual std::optional<QString> path() const = 0;

    // The directory where the program keeps its own data (the local mail store), or nothing when the
    // platform has none. Platforms without a place of their own for it keep it in the documents
    // directory; an earlier run may have left the box there, and start-up moves it over once.
    virtual std::optional<QString> appDataPath() const { return path(); }
};

} // namespace tovira::platform
