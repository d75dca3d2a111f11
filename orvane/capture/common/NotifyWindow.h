#pragma once
// A window that receives posted messages from capture threads (the main window receives
// WM_SNAPSHOT_REQUEST). The application implements it with a queued call; Post must not block and may be
// called from any thread.
#include <cstdint>

// The camera's own still button was pressed: the main window captures (wParam 0, lParam 0).
inline constexpr uint32_t WM_SNAPSHOT_REQUEST = 1125;

class INotifyWindow {
public:
    virtual void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;

protected:
    ~INotifyWindow() = default;
};
