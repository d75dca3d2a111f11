#pragma once
// Opens addresses with the desktop's default handler (QDesktopServices). GUI thread only.
#include "ILinkOpener.h"

class DesktopLinkOpener : public ILinkOpener {
public:
    bool Open(const std::string& address) override;
};
