#pragma once
// A window that receives posted messages from capture threads (the main window receives
// WM_SNAPSHOT_REQUEST; the numbers are in OrvaneMessages.h). The application implements it with a queued
// call; Post must not block and may be called from any thread.
#include <cstdint>

class INotifyWindow {
public:
    virtual void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;

protected:
    ~INotifyWindow() = default;
};
