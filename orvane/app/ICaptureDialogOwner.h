#pragma once
// The main window as the capture commands' dialogs (merge, multi-page, continuous shooting, timed
// shooting) see it: messages posted to it, and the merge dialog's result. The main window implements it;
// tests pass a recording double.
#include <string>

#include "common/NotifyWindow.h"

class ICaptureDialogOwner : public INotifyWindow {
public:
    // Post (INotifyWindow): a queued message, handled after the caller returns; any thread.
    // The merge dialog's combined file (empty after a cancel or a failed merge). GUI thread only.
    virtual void SetPendingMergeFile(const std::string& path) = 0;

protected:
    ~ICaptureDialogOwner() = default;
};
