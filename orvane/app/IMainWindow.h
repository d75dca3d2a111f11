#pragma once
// The main window as the dialogs and controls that change its settings see it. The main window implements
// it; tests pass a fake. GUI thread only.
#include <string>

#include "CSystemInfo.h"

class IMainWindow {
public:
    // A copy of the live settings record.
    virtual void GetSystemInfo(CSystemInfo& out) const = 0;
    // Stores the vertical-bar-separated prefix list in the live record (the caller saves Sys.ini).
    virtual void SetPrefixList(const std::string& text) = 0;

protected:
    ~IMainWindow() = default;
};
