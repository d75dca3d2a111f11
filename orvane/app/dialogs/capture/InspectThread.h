#pragma once
// Intelligent continuous shooting: a worker that looks at the camera picture at a fixed period and asks
// for a capture whenever a new page has come to rest under the camera.
//
// PageInspector is the decision on one reduced frame against the frames of two and three inspections
// earlier; InspectThread runs it on its own thread. Each turn waits on the stop event for the period
// (800 ms), takes the camera's current frame at 0.2 scale, and reports: a new page at rest posts
// WM_CONTINUOUS_SHOOT (0, 0) to the main window and state 0 to the dialog; no page state 1; the same
// page still lying there state 2; no camera state 3; a moving scene nothing.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <opencv2/core.hpp>

#include "ICaptureDialogOwner.h"

class IDialogCamera;

// Page states as the dialog shows them (WM_INSPECT_STATE's lParam).
enum InspectState { kInspectNewPage = 0, kInspectNoPage = 1, kInspectScanned = 2, kInspectNoVideo = 3 };

class PageInspector {
public:
    enum Result { kShoot, kNoPage, kScanned, kMoving };
    // Tests one reduced frame (empty counts as no page) and then keeps it in the history of three.
    Result Inspect(const cv::Mat& frame);

private:
    cv::Mat history_[3];
};

// An auto-reset event: Set wakes one wait, which consumes it.
class StopEvent {
public:
    void Set();
    void Reset();
    // True when the event was set (and is now reset), false after the time-out.
    bool WaitFor(std::chrono::milliseconds timeout);

private:
    std::mutex lock_;
    std::condition_variable cv_;
    bool set_ = false;
};

class InspectThread {
public:
    // Called on the worker thread with an InspectState; must not block on the GUI thread.
    using StateSink = std::function<void(int state)>;

    InspectThread() = default;
    // Stop.
    ~InspectThread();
    InspectThread(const InspectThread&) = delete;
    InspectThread& operator=(const InspectThread&) = delete;

    // The wait between inspections (800 ms; tests shorten it).
    void SetPeriod(std::chrono::milliseconds period) { period_ = period; }
    // Starts the worker unless one exists: camera may be null (every turn reports no video); mainWindow
    // (not owned) must outlive the worker.
    void Start(std::shared_ptr<IDialogCamera> camera, ICaptureDialogOwner* mainWindow, StateSink sink);
    // Signals the stop event, clears the running flag and waits for the worker without a time limit. A
    // grab in flight is finished but not looked at, so nothing is posted once Stop has begun.
    void Stop();
    bool HasThread() const { return thread_.joinable(); }
    bool Running() const { return running_.load(); }

private:
    void Run(std::shared_ptr<IDialogCamera> camera, ICaptureDialogOwner* mainWindow, StateSink sink);

    std::chrono::milliseconds period_{800};
    StopEvent stop_;
    std::atomic<bool> running_{false};
    std::mutex postLock_;  // a report and the end of running exclude each other
    std::thread thread_;
};
