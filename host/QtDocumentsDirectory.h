#pragma once

#include "platform/DocumentsDirectory.h"

// The documents directory and the program's data directory as Qt reports them for this user.
class QtDocumentsDirectory final : public tovira::platform::DocumentsDirectory
{
public:
    std::optional<QString> path() const override;
    std::optional<QString> appDataPath() const override;
};
