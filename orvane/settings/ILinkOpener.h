#pragma once
// Opens an address with the desktop's handler (the branding logo's link). An interface so that tests
// record the addresses instead of opening them.
#include <string>

class ILinkOpener {
public:
    virtual ~ILinkOpener() = default;
    // Hands address to the desktop; false when it could not be handed over.
    virtual bool Open(const std::string& address) = 0;
};
