#include "OrientationThread.h"

#include "geometry/DeskewCrop.h"
#include "page/COrientationDetector.h"

namespace orientation {

namespace {

class EngineOrientationDetector : public IOrientationDetector {
public:
    bool Initialize(const char* templatePath) override { return detector_.Initialize(templatePath); }
    bool Detect(cv::Mat frame, int* angle, bool bilevel) override {
        return detector_.Detect(std::move(frame), angle, bilevel);
    }

private:
    ocr::COrientationDetector detector_;
};

}  // namespace

std::unique_ptr<IOrientationDetector> MakeOrientationDetector() {
    return std::make_unique<EngineOrientationDetector>();
}

void PODInspectThreadProc(const OrientationThreadHooks& hooks, platform::AutoResetEvent& stop) {
    std::unique_ptr<IOrientationDetector> detector =
        hooks.makeDetector ? hooks.makeDetector() : MakeOrientationDetector();
    if (!detector || !detector->Initialize(hooks.templatePath.c_str())) {
        hooks.post(0, 0);
        return;
    }
    for (;;) {
        const bool stopped = hooks.wait ? hooks.wait(stop) : stop.WaitFor(kOrientationPeriod);
        if (stopped) break;
        cv::Mat frame;
        if (!hooks.grabFrame(&frame)) {
            hooks.post(0, 0);
            break;
        }
        // the page alone: margin 0, k 8.0, median kernel 9, Sobel kernel 3, scale 0.2, minimum area 0.01
        cv::Mat page;
        imaging::AutoCropWithMargin(0, &page, frame, 8.0, 9, 3, 0.2f, 0.01f);
        if (page.empty()) page = frame;
        int angle = 0;
        if (detector->Detect(page, &angle, false)) hooks.post(1, angle);
    }
}

OrientationThread::OrientationThread(OrientationThreadHooks hooks) : hooks_(std::move(hooks)) {
    // The (0, 0) notice is the routine's last step: mark the thread ended before it goes out, so the
    // window that receives it can always join this thread, however late the thread gets the core back.
    if (hooks_.post) {
        hooks_.post = [this, post = std::move(hooks_.post)](int wParam, int lParam) {
            if (wParam == 0 && lParam == 0) ended_.store(true, std::memory_order_release);
            post(wParam, lParam);
        };
    }
    thread_ = std::thread([this] {
        PODInspectThreadProc(hooks_, stop_);
        ended_.store(true, std::memory_order_release);
    });
}

OrientationThread::~OrientationThread() {
    Stop();
}

void OrientationThread::Stop() {
    if (!thread_.joinable()) return;
    stop_.Set();
    thread_.join();
}

bool OrientationThread::JoinEnded() {
    if (!Ended()) return false;
    if (thread_.joinable()) thread_.join();
    return true;
}

}  // namespace orientation
