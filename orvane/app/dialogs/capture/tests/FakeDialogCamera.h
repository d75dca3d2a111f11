#pragma once
// A camera for the capture dialogs' tests: serves a script of frames (then empty frames), can hold a
// grab until the test releases it, and records recording and camera-control calls. GetFrame may run on
// any thread; everything is guarded by one lock.
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "dialogs/capture/DialogCamera.h"

namespace apptest {

class FakeDialogCamera : public IDialogCamera {
public:
    void Script(std::vector<cv::Mat> frames) {
        std::lock_guard<std::mutex> g(lock_);
        script_.assign(frames.begin(), frames.end());
    }
    // The grab after the scripted frames blocks until Release and then returns frame.
    void HoldNextGrabAfterScript(cv::Mat frame) {
        std::lock_guard<std::mutex> g(lock_);
        holdFrame_ = std::move(frame);
        hold_ = true;
    }
    void Release() {
        {
            std::lock_guard<std::mutex> g(lock_);
            released_ = true;
        }
        cv_.notify_all();
    }
    cv::Mat GetFrame() override {
        std::unique_lock<std::mutex> g(lock_);
        ++grabsStarted_;
        cv_.notify_all();
        cv::Mat frame;
        if (!script_.empty()) {
            frame = script_.front();
            script_.pop_front();
        } else if (hold_) {
            hold_ = false;
            holding_ = true;
            cv_.notify_all();
            cv_.wait(g, [this] { return released_; });
            holding_ = false;
            frame = holdFrame_;
        } else if (frameSource) {
            frame = frameSource();
        }
        ++grabsFinished_;
        cv_.notify_all();
        return frame;
    }
    // Waits (hang guard: the caller's) until pred holds over the counters.
    bool WaitFor(const std::function<bool(int started, int finished, bool holding)>& pred,
                 std::chrono::milliseconds guard) {
        std::unique_lock<std::mutex> g(lock_);
        return cv_.wait_for(g, guard, [&] { return pred(grabsStarted_, grabsFinished_, holding_); });
    }
    int GrabsFinished() const {
        std::lock_guard<std::mutex> g(lock_);
        return grabsFinished_;
    }

    HRESULT StartRecord(const std::string& path, int width, int height, int fps, int bitRate) override {
        std::lock_guard<std::mutex> g(lock_);
        calls.push_back("StartRecord " + path + " " + std::to_string(width) + "x" + std::to_string(height) +
                        " " + std::to_string(fps) + " " + std::to_string(bitRate));
        recording_ = true;
        return startResult;
    }
    HRESULT StopRecord() override {
        std::lock_guard<std::mutex> g(lock_);
        calls.push_back("StopRecord");
        const bool was = recording_;
        recording_ = false;
        return !was ? E_POINTER : recordError != 0 && !finishedAfterError ? E_FAIL : S_OK;
    }
    int RecordError() override {
        std::lock_guard<std::mutex> g(lock_);
        return recordError;
    }
    HRESULT GetCameraControlRange(int32_t property, int32_t* min, int32_t* max, int32_t* step,
                                  int32_t* defaultValue, int32_t* flags) override {
        std::lock_guard<std::mutex> g(lock_);
        calls.push_back("Range " + std::to_string(property));
        if (rangeResult < 0) return rangeResult;
        *min = rangeMin;
        *max = rangeMax;
        *step = 1;
        *defaultValue = rangeMin;
        *flags = 0;
        return S_OK;
    }
    HRESULT GetCameraControl(int32_t property, int32_t* value, int32_t* flags) override {
        std::lock_guard<std::mutex> g(lock_);
        calls.push_back("Get " + std::to_string(property));
        *value = control[property];
        *flags = 0;
        return S_OK;
    }
    HRESULT SetCameraControl(int32_t property, int32_t value) override {
        std::lock_guard<std::mutex> g(lock_);
        calls.push_back("Set " + std::to_string(property) + " " + std::to_string(value));
        control[property] = value;
        return S_OK;
    }

    // Frames after the script (called under the camera's lock; must not call the camera).
    std::function<cv::Mat()> frameSource;
    // Recording and control calls in order (read on the test thread once no grab runs).
    std::vector<std::string> calls;
    HRESULT startResult = S_OK;
    // errno of a write that failed in the recording (the test sets it while the dialog records)
    int recordError = 0;
    // the recording stopped writing in time to finish its file (a nearly full disk): StopRecord succeeds
    bool finishedAfterError = false;
    HRESULT rangeResult = S_OK;
    int32_t rangeMin = -10, rangeMax = 10;
    std::map<int32_t, int32_t> control;

private:
    mutable std::mutex lock_;
    std::condition_variable cv_;
    std::deque<cv::Mat> script_;
    cv::Mat holdFrame_;
    bool hold_ = false;
    bool holding_ = false;
    bool released_ = false;
    bool recording_ = false;
    int grabsStarted_ = 0;
    int grabsFinished_ = 0;
};

}  // namespace apptest
