#pragma once
// The main window as the capture commands' dialogs (merge, multi-page, continuous shooting, timed
// shooting) see it: messages posted to it, and the merge dialog's result. The main window implements it;
// tests pass a recording double.
#include <cstdint>
#include <string>

class ICaptureDialogOwner {
public:
    // A queued message, handled after the caller returns; any thread. The signature is INotifyWindow's,
    // so the main window answers both with one function.
    virtual void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
    // The merge dialog's combined file (empty after a cancel or a failed merge). GUI thread only.
    virtual void SetPendingMergeFile(const std::string& path) = 0;

protected:
    ~ICaptureDialogOwner() = default;
};
