#pragma once
// Opens addresses with the desktop's default handler (QDesktopServices): http, https and mailto links
// and absolute local paths only; anything else (other schemes, relative paths) is refused with false.
// GUI thread only.
#include "ILinkOpener.h"

class DesktopLinkOpener : public ILinkOpener {
public:
    bool Open(const std::string& address) override;
};
