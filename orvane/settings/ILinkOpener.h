#pragma once
// Opens an address with the desktop's handler: an http, https or mailto link (the branding logo's link, a
// label's link) or an absolute local path (a captured file, the storage folder). An interface so that
// tests record the addresses instead of opening them.
#include <string>

class ILinkOpener {
public:
    virtual ~ILinkOpener() = default;
    // Hands address to the desktop; false when it could not be handed over.
    virtual bool Open(const std::string& address) = 0;
};
