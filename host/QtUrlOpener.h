#pragma once

#include "platform/UrlOpener.h"

// Hands web addresses to the desktop's browser. Only http and https leave the program.
class QtUrlOpener final : public tovira::platform::UrlOpener
{
public:
    bool open(const QUrl &url) override;
};
