#pragma once

#include "platform/DocumentsDirectory.h"

class QtDocumentsDirectory final : public tovira::platform::DocumentsDirectory
{
public:
    std::optional<QString> path() const override;
};
