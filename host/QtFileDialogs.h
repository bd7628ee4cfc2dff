#pragma once

#include "platform/FileDialogs.h"

// The save and open dialogs, opened without a nested event loop; the answer arrives through the callback.
class QtFileDialogs final : public tovira::platform::FileDialogs
{
public:
    void saveFile(const QString &title, const QString &suggestedName,
                  std::function<void(std::optional<QString>)> done) override;
    void openFiles(const QString &title, std::function<void(QStringList)> done) override;
};
