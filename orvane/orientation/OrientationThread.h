#pragma once
// The page-orientation thread: every turn it takes the document camera's current frame, cuts the page
// out of it, asks the orientation detector how the page is turned and reports the angle to the main
// window, which turns the preview. The window owns one OrientationThread while the check runs.
//
// The thread reaches the window only through the hooks: grabFrame (any thread may call it; it answers
// false once there is no document camera) and post (a queued message, WM_ORIENTATION_RESULT: (1, angle)
// for each decision, (0, 0) when the thread ends by itself because the template cannot be loaded or the
// document camera is gone). A stop through the event ends it without a post.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <opencv2/core.hpp>

#include "AutoResetEvent.h"

namespace orientation {

// The template the detector loads; it lies beside the executable.
inline constexpr char kOrientationTemplateName[] = "OCR_RLDA_LN_Gra.tpl";
// The pause between two turns.
inline constexpr std::chrono::milliseconds kOrientationPeriod{300};

// The orientation detector as the thread uses it: COrientationDetector, or a fake in the tests.
class IOrientationDetector {
public:
    virtual ~IOrientationDetector() = default;
    virtual bool Initialize(const char* templatePath) = 0;
    // True with *angle the page's clockwise turn (0, 90, 180, 270).
    virtual bool Detect(cv::Mat frame, int* angle, bool bilevel) = 0;
};
// Builds the detector of one thread, on that thread.
using OrientationDetectorFactory = std::function<std::unique_ptr<IOrientationDetector>()>;
// The detector of the character engine (COrientationDetector).
std::unique_ptr<IOrientationDetector> MakeOrientationDetector();

struct OrientationThreadHooks {
    std::string templatePath;                 // 8-bit code page
    OrientationDetectorFactory makeDetector;  // empty: MakeOrientationDetector
    // The document camera's current frame (empty when it has none yet); false when there is no document
    // camera. Called on the thread.
    std::function<bool(cv::Mat* frame)> grabFrame;
    // WM_ORIENTATION_RESULT (wParam, lParam) to the window; must not block. Called on the thread.
    std::function<void(int wParam, int lParam)> post;
    // The pause of one turn: waits on the stop event for up to kOrientationPeriod and tells whether the
    // event ended the wait (true: stop). Empty: that wait. Tests replace it so no turn depends on time.
    std::function<bool(platform::AutoResetEvent& stop)> wait;
};

// The thread's routine: load the detector, then turn by turn until the stop event or the end of the
// document camera. The detector is released at the end.
void PODInspectThreadProc(const OrientationThreadHooks& hooks, platform::AutoResetEvent& stop);

class OrientationThread {
public:
    // Creates the stop event (not set) and starts the thread.
    explicit OrientationThread(OrientationThreadHooks hooks);
    // Stop.
    ~OrientationThread();
    OrientationThread(const OrientationThread&) = delete;
    OrientationThread& operator=(const OrientationThread&) = delete;

    // Sets the stop event and waits for the thread without limit. Nothing when it was joined already.
    void Stop();
    // True once the routine has returned (the thread ended by itself or was stopped).
    bool Ended() const { return ended_.load(std::memory_order_acquire); }
    // Joins a thread that has ended by itself (true); false, without waiting, while it still runs.
    bool JoinEnded();

private:
    OrientationThreadHooks hooks_;
    platform::AutoResetEvent stop_;
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

}  // namespace orientation
