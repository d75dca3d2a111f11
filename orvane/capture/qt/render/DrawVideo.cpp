/*
 * Turns each bottom-up 24-bit frame into the picture to show, under one lock. Draw checks the
 * frame's length, optionally lets the overlay draw into an upright copy, and then hands the frame
 * to a CDPrgb24 buffer that turns it by the stored rotation. With automatic cropping on, Draw asks
 * the buffer for the document corners, detecting anew only when the tick or turned size changes.
 * Draw then converts the result to a QImage and posts a sub-frame notice. ResetBuffer swaps in a
 * fresh buffer and forces the next detection.
 */
#include "render/DrawVideo.h"

#include <vector>

#include <opencv2/core.hpp>

#include "preview/ImageConversion.h"

namespace {

constexpr float kMinDocumentArea = 0.01f;
const cv::Scalar kOutlineColour(255, 0, 0);

}  // namespace

RenderRect RotateSourceRect(const RenderRect& r, int angle, int width, int height) {
    switch (angle) {
        case 180:
            // Example for a 640 x 480 frame at 90: the full rectangle (0, 0, 640, 480) becomes (0,
            // 0, 480, 640).
            return {width - r.right, height - r.bottom, width - r.left, height - r.top};
        case 90:
            return {height - r.bottom, r.left, height - r.top, r.right};
        case 270:
            return {r.top, width - r.right, r.bottom, width - r.left};
        default:
            return r;
    }
}

void CDrawVideo::SetRotation(int angle) {
    // Other angles are dropped before the lock is taken, so the previous rotation stays.
    if (angle != 0 && angle != 90 && angle != 180 && angle != 270) return;
    std::lock_guard<std::mutex> guard(lock_);
    rotation_ = angle;
}

int CDrawVideo::Rotation() {
    std::lock_guard<std::mutex> guard(lock_);
    return rotation_;
}

void CDrawVideo::SetOverlay(IRenderOverlay* overlay) {
    std::lock_guard<std::mutex> guard(lock_);
    overlay_ = overlay;
}

void CDrawVideo::SetTarget(INotifyWindow* target) {
    std::lock_guard<std::mutex> guard(lock_);
    target_ = target;
}

void CDrawVideo::SetAutoCrop(bool on) {
    std::lock_guard<std::mutex> guard(lock_);
    autoCrop_ = on;
}

void CDrawVideo::ResetBuffer() {
    std::lock_guard<std::mutex> guard(lock_);
    buffer_ = std::make_unique<CDPrgb24>();
    // Clearing detected_ forces a detection on the next frame with cropping on.
    detected_ = false;
}

RenderRect CDrawVideo::SourceRect() {
    std::lock_guard<std::mutex> guard(lock_);
    return sourceRect_;
}

QImage CDrawVideo::Draw(const unsigned char* data, size_t length, int width, int height, uint32_t tick) {
    std::lock_guard<std::mutex> guard(lock_);
    // Dividing instead of multiplying avoids overflow: at 640 x 480, 921599 bytes give 307199 /
    // 640 = 479 rows, below 480, so the frame is rejected.
    if (data == nullptr || width <= 0 || height <= 0 ||
        length / 3 / static_cast<size_t>(width) < static_cast<size_t>(height))
        return {};
    // The source rectangle is always the whole frame turned, so 90 and 270 swap its sides.
    sourceRect_ = RotateSourceRect({0, 0, width, height}, rotation_, width, height);
    QImage picture;
    try {
        const unsigned char* frame = data;
        std::vector<unsigned char> drawn;
        if (overlay_) {
            // the overlay draws into an upright copy, which then goes back to bottom-up rows
            const cv::Mat bottomUp(height, width, CV_8UC3, const_cast<unsigned char*>(data));
            cv::Mat upright;
            // The flip writes a new upright copy, so the caller's data is never written.
            cv::flip(bottomUp, upright, 0);
            overlay_->Draw(upright);
            // If the overlay changed the copy's type or size, its drawing is dropped and the
            // original frame is used.
            if (upright.type() == CV_8UC3 && upright.cols == width && upright.rows == height) {
                drawn.resize(static_cast<size_t>(width) * height * 3);
                cv::Mat back(height, width, CV_8UC3, drawn.data());
                cv::flip(upright, back, 0);
                frame = drawn.data();
            }
        }
        if (!buffer_->SetFrame(frame, width, height, rotation_)) return {};
        if (autoCrop_) {
            int w = 0, h = 0;
            buffer_->GetSize(&w, &h);
            // Detection runs when nothing was detected yet, the tick differs, or the turned size
            // changed; otherwise the corners from the last detection are reused.
            const bool detect = !detected_ || tick != detectTick_ || w != detectWidth_ || h != detectHeight_;
            buffer_->DetectDocumentCorners(&corners_, detect, kMinDocumentArea, kOutlineColour);
            if (detect) {
                detected_ = true;
                detectTick_ = tick;
                detectWidth_ = w;
                detectHeight_ = h;
            }
        }
        MatToImage(buffer_->ToMat(), picture);
    } catch (const cv::Exception&) {
        return {};
    }
    // This is posted under the lock and only after a picture was made.
    if (target_) target_->Post(WM_PREVIEW_SUBFRAME, 0, 0);
    return picture;
}
