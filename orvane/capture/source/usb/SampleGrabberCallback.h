#pragma once
// Receiver of the camera's still pictures. A still that was asked for (Arm) becomes a BGR image, turned by
// the set rotation; a still that nobody asked for (the camera's own snapshot button) is reported to the
// notify window with WM_SNAPSHOT_REQUEST.
//
// Threads: BufferCB runs on the source's streaming thread; the other operations on the controlling thread.
// The hand-off of the still image uses the done flag alone: the controlling thread calls Arm before
// triggering the still, and reads the image (GetStill) only after IsDone turned true; BufferCB writes the
// image only while the flag is clear and sets it last (release/acquire).
#include <atomic>
#include <cstddef>

#include <opencv2/core.hpp>

#include "common/CaptureResult.h"
#include "common/NotifyWindow.h"

// image turned by angle degrees, a multiple of 90 (taken modulo 360, so -90 is 270): 90 turns clockwise,
// 270 counter-clockwise, pixels move exactly; 0 gives a copy. Any other angle or an empty image gives an
// empty image.
cv::Mat RotateQuarterTurns(const cv::Mat& image, int angle);

class CSampleGrabberCallback {
public:
    CSampleGrabberCallback() = default;
    CSampleGrabberCallback(const CSampleGrabberCallback&) = delete;
    CSampleGrabberCallback& operator=(const CSampleGrabberCallback&) = delete;

    // Not owned; null for none.
    void SetNotifyWindow(INotifyWindow* window) { notify_.store(window, std::memory_order_release); }
    // 0, 90, 180 or 270.
    void SetRotation(int angle) { rotation_.store(angle, std::memory_order_relaxed); }
    int Rotation() const { return rotation_.load(std::memory_order_relaxed); }
    // The still pin's frame size, which tells YUY2 stills (exactly width * height * 2 bytes) from JPEG ones.
    void SetFrameSize(int width, int height);

    // Starts waiting for a still picture (clears the done flag).
    void Arm() { done_.store(false, std::memory_order_release); }
    // True while no still picture is waited for, and once the awaited one has been stored.
    bool IsDone() const { return done_.load(std::memory_order_acquire); }

    // One still sample. Not waited for: posts WM_SNAPSHOT_REQUEST (0, 0) and returns E_NOTIMPL. Waited for:
    // below width * height * 2 bytes the data is decoded as JPEG (a grey JPEG becomes BGR); exactly that
    // size is converted from YUY2; above it the sample is ignored and the wait goes on. The picture is
    // turned by the rotation and stored, and the wait ends (0). A JPEG that does not decode ends the wait
    // with an empty image. Null data: E_POINTER, the wait goes on.
    HRESULT BufferCB(double sampleTime, const unsigned char* data, size_t length);

    // A deep copy of the stored still picture. Call only while IsDone() is true.
    void GetStill(cv::Mat* image) const;

private:
    std::atomic<INotifyWindow*> notify_{nullptr};
    std::atomic<int> rotation_{0};
    std::atomic<int> width_{0};
    std::atomic<int> height_{0};
    std::atomic<bool> done_{true};
    cv::Mat still_;
};
