#pragma once

#include <QUrl>

namespace tovira::platform {

class UrlOpener
{
public:
    virtual ~UrlOpener() = default;

    // Hands the address to the desktop. Returns false when it was refused or could not be opened.
    virtual bool open(const QUrl &url) = 0;
};

} // namespace tovira::platform
