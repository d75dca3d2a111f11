#pragma once
// The camera's snapshot button. UVC cameras report it as KEY_CAMERA on an input event node of the same
// USB device; each press (value 1) is posted to the notify window as WM_SNAPSHOT_REQUEST (0, 0), the form
// in which a still picture nobody asked for reaches the main window. The node is read on a thread of its
// own; a node that cannot be opened (event nodes are often readable by their group only) means no button.
// The node may also be a pipe or a plain file of input_event records (tests): at its end the reader waits
// for more.
#include <atomic>
#include <string>
#include <thread>

#include "common/NotifyWindow.h"

class CSnapshotButton {
public:
    CSnapshotButton() = default;
    ~CSnapshotButton() { Stop(); }
    CSnapshotButton(const CSnapshotButton&) = delete;
    CSnapshotButton& operator=(const CSnapshotButton&) = delete;

    // Starts watching node; false (nothing started) for an empty node, a null window or a node that
    // cannot be opened. A running watch is stopped first.
    bool Start(const std::string& node, INotifyWindow* notify);
    // Ends the watch and waits for the thread. Safe to repeat.
    void Stop();
    bool IsRunning() const { return thread_.joinable(); }

private:
    void Run();

    int fd_ = -1;
    int wakeFd_ = -1;  // eventfd that ends the wait
    INotifyWindow* notify_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};
