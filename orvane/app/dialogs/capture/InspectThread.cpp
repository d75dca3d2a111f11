/*
 * Inspects camera frames in the background. Start runs Run on a thread that, each period, grabs a
 * reduced frame, classifies it with a PageInspector that remembers the last three frames, and
 * reports through the sink; a new page also posts WM_CONTINUOUS_SHOOT to the main window. The sink
 * and the post both run on the worker thread. Stop clears the running flag under postLock_, wakes
 * the wait and joins; the destructor calls Stop.
 */
#include "dialogs/capture/InspectThread.h"

#include <utility>

#include "OrvaneMessages.h"
#include "dialogs/capture/DialogCamera.h"
#include "geometry/FrameMeasures.h"

PageInspector::Result PageInspector::Inspect(const cv::Mat& frame) {
    const cv::Mat& older = history_[0];   // three inspections ago
    const cv::Mat& recent = history_[1];  // two inspections ago
    const bool present = imaging::IsDocumentPresent(frame, 0.04, 8.0, 9, 3);
    const bool oldSame = imaging::IsSceneUnchanged(older, frame, 0.05f, 50);
    const bool recentSame = imaging::IsSceneUnchanged(recent, frame, 0.05f, 50);
    // A missing page takes precedence. Otherwise the result is kShoot when the frame differs from
    // three inspections ago but matches two ago, kScanned when it matches both, and kMoving when
    // it does not match two ago. Example: with a page settled from f5 on, f7 gives kShoot and f8
    // gives kScanned.
    Result result = kMoving;
    if (!present)
        result = kNoPage;
    else if (!oldSame && recentSame)
        result = kShoot;
    else if (oldSame && recentSame)
        result = kScanned;
    // The frame is stored only after the comparisons, so it is never compared with itself.
    history_[0] = history_[1];
    history_[1] = history_[2];
    history_[2] = frame;
    return result;
}

void StopEvent::Set() {
    {
        std::lock_guard<std::mutex> g(lock_);
        set_ = true;
    }
    cv_.notify_all();
}

void StopEvent::Reset() {
    std::lock_guard<std::mutex> g(lock_);
    set_ = false;
}

bool StopEvent::WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> g(lock_);
    // The predicate also catches a Set made before the wait began; a successful wait clears the
    // flag again, like an auto-reset event.
    if (!cv_.wait_for(g, timeout, [this] { return set_; })) return false;
    set_ = false;
    return true;
}

InspectThread::~InspectThread() {
    Stop();
}

void InspectThread::Start(std::shared_ptr<IDialogCamera> camera, ICaptureDialogOwner* mainWindow, StateSink sink) {
    // A call while a thread is running does nothing; after Stop has joined, Start can run again.
    if (thread_.joinable()) return;
    running_.store(true);
    // Clears a Set left over when the previous thread exited through its running check without
    // waiting, which would otherwise stop the new thread at once.
    stop_.Reset();
    thread_ = std::thread(&InspectThread::Run, this, std::move(camera), mainWindow, std::move(sink));
}

void InspectThread::Stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> g(postLock_);
        running_.store(false);
    }
    // Wakes the thread from its wait instead of letting it sleep out the period.
    stop_.Set();
    thread_.join();
}

void InspectThread::Run(std::shared_ptr<IDialogCamera> camera, ICaptureDialogOwner* mainWindow, StateSink sink) {
    PageInspector inspector;
    while (running_.load()) {
        if (stop_.WaitFor(period_)) break;
        if (!camera) {
            std::lock_guard<std::mutex> g(postLock_);
            // With no camera, kInspectNoVideo is reported every period.
            if (running_.load()) sink(kInspectNoVideo);
            continue;
        }
        // The grab runs outside the lock, so Stop never waits on a slow grab.
        const cv::Mat frame = GetReducedFrame(*camera);
        // Stopped while the grab was under way: the frame is not looked at.
        if (!running_.load()) break;
        const PageInspector::Result result = inspector.Inspect(frame);
        // Stop clears the running flag under this lock, so nothing is posted once it has begun.
        std::lock_guard<std::mutex> g(postLock_);
        if (!running_.load()) break;
        switch (result) {
            case PageInspector::kShoot:
                if (mainWindow) mainWindow->Post(WM_CONTINUOUS_SHOOT, 0, 0);
                sink(kInspectNewPage);
                break;
            case PageInspector::kNoPage:
                sink(kInspectNoPage);
                break;
            case PageInspector::kScanned:
                sink(kInspectScanned);
                break;
            case PageInspector::kMoving:
                break;
        }
    }
}
