/*
 * Implements the preview controller on top of its engine, state and window. Most operations
 * forward to one CPreviewState method and turn the protocol's 0 into true. The automatic-cropping,
 * detection and rotation settings are written straight into the state's atomics, which the process
 * thread reads. Setup goes through MakeWindow, which drops any previous window and canvas before
 * it asks the parent for a new one; Shutdown undoes this after it stops the engine.
 */
#include "preview/ShowVideoPro.h"

#include <algorithm>
#include <limits>

CShowVideoPro::CShowVideoPro() = default;

CShowVideoPro::~CShowVideoPro() {
    Shutdown();
}

void CShowVideoPro::Shutdown() {
    // The engine's threads are joined first, so no OnFrame or OnSubFrame reaches the state while
    // the window and then the canvas are torn down.
    engine_.Stop();
    window_.reset();
    state_.SetCanvas(nullptr);
    state_.SetOwner(nullptr);
}

bool CShowVideoPro::MakeWindow(IPreviewParent* parent, const PreviewRect& rect) {
    rect_ = rect;
    parent_ = parent;
    // The previous window and canvas go before the parent is asked for new ones, so a failed
    // creation leaves no stale canvas. The owner is set even when it is null, and a null owner
    // turns double-click notices off.
    window_.reset();
    state_.SetCanvas(nullptr);
    state_.SetOwner(parent);
    if (parent == nullptr) return false;
    window_ = parent->CreatePreviewWindow(state_, rect);
    return window_ != nullptr;
}

bool CShowVideoPro::SetRotation(int angle) {
    // Only multiples of 90 are accepted. The C++ remainder keeps the sign, so 450 becomes 90 and
    // -90 stays -90.
    if (angle % 90 != 0) return false;
    const int normalized = angle % 360;
    if (normalized != state_.Settings().rotation.load(std::memory_order_relaxed)) {
        state_.SetRotation(normalized);
        // Stored again here because CPreviewState::SetRotation returns before storing when there
        // is no canvas.
        state_.Settings().rotation.store(normalized, std::memory_order_relaxed);
    }
    return true;
}

bool CShowVideoPro::SetCropMargins(int left, int top, int right, int bottom) {
    // Clamped first: the nearest multiple of 4 of a value above the largest one would not fit an int.
    auto round4 = [](int v) {
        constexpr int kLargest = std::numeric_limits<int>::max() / 4 * 4;
        // Rounds to the nearest multiple of 4, with halves going up: 5 becomes 4, and 6 and 7
        // become 8.
        return static_cast<int>(std::min(v, kLargest) * 0.25 + 0.5) * 4;
    };
    state_.SetMargins(PreviewRect{round4(left), round4(top), round4(right), round4(bottom)});
    return true;
}

void CShowVideoPro::SetAutoCrop(bool on, bool multiDocument, float sensitivity) {
    PreviewSettings& s = state_.Settings();
    // Turning on removes the crop box, since GetPieces then cuts the detected rectangles. Turning
    // off empties the rectangles, so Rectangles no longer returns the last detection.
    if (on) {
        s.sensitivity.store(sensitivity, std::memory_order_relaxed);
        s.multiDocument.store(multiDocument, std::memory_order_relaxed);
        s.autoCrop.store(true, std::memory_order_relaxed);
        state_.DeleteCropBox();
    } else {
        s.autoCrop.store(false, std::memory_order_relaxed);
        state_.ClearRectangles();
    }
}

void CShowVideoPro::SetDetectParams(bool detectOnly, bool multiDocument, float sensitivity) {
    PreviewSettings& s = state_.Settings();
    s.detectOnly.store(detectOnly, std::memory_order_relaxed);
    s.multiDocument.store(multiDocument, std::memory_order_relaxed);
    s.sensitivity.store(sensitivity, std::memory_order_relaxed);
}

int CShowVideoPro::ShowCropBox(bool show) {
    if (show) {
        // Showing a box turns automatic cropping off so that GetPieces uses the box. The detected
        // rectangles are left as they are.
        state_.Settings().autoCrop.store(false, std::memory_order_relaxed);
        return state_.AddCropBox(nullptr);
    }
    return state_.RemoveObject(kPreviewCropBox, 0);
}

bool CShowVideoPro::GetCropBoxRect(PreviewRect* rect) const {
    return state_.GetRect(kPreviewCropBox, rect) == 0;
}

bool CShowVideoPro::AddCropBox(int left, int top, int right, int bottom, bool keepAspect) {
    // Negative left and top are raised to 0. Right and bottom pass unchanged, and GetPieces later
    // clamps them to the frame.
    CropBoxArgs args{left < 0 ? 0 : left, top < 0 ? 0 : top, right, bottom, keepAspect};
    return state_.AddCropBox(&args) == 0;
}

bool CShowVideoPro::Show(bool show) {
    if (window_) window_->Show(show);
    return true;
}

bool CShowVideoPro::Move(int left, int top, int right, int bottom) {
    // The rectangle is kept even without a window; the call then returns false.
    rect_ = PreviewRect{left, top, right, bottom};
    if (!window_) return false;
    window_->Move(rect_);
    return true;
}

cv::Mat CShowVideoPro::GetFrame() const {
    cv::Mat frame;
    state_.GetImage(kPreviewImageFrame, &frame);
    return frame;
}

cv::Mat CShowVideoPro::GetSubFrame() const {
    cv::Mat frame;
    state_.GetImage(kPreviewImageSubFrame, &frame);
    return frame;
}

std::vector<cv::Mat> CShowVideoPro::GetCroppedImages() const {
    std::vector<cv::Mat> pieces;
    state_.GetPieces(&pieces);
    return pieces;
}

bool CShowVideoPro::ShowSubImage(const PreviewRect& rect) {
    return state_.AddSubImageBox(rect) == 0;
}

bool CShowVideoPro::GetSubImageRect(PreviewRect* rect) const {
    return state_.GetRect(kPreviewSubImageBox, rect) == 0;
}

int CShowVideoPro::HideSubImage() {
    return state_.RemoveObject(kPreviewSubImageBox, 0);
}

bool CShowVideoPro::AddWaterMark(const WaterMarkParam& param) {
    return state_.AddWaterMark(param) == 0;
}

bool CShowVideoPro::GetWaterMark(WaterMarkParam* param) const {
    return state_.GetWaterMark(param) == 0;
}

int CShowVideoPro::RemoveWaterMark() {
    return state_.RemoveObject(kPreviewWaterMark, 0);
}

bool CShowVideoPro::SetWaterMarkImage(const cv::Mat& picture, int rasterOperation) {
    return state_.SetOverlayImage(&picture, rasterOperation) == 0;
}

int CShowVideoPro::SetCanvasFlag(intptr_t value) {
    return state_.SetCanvasFlag(value);
}

cv::Mat CShowVideoPro::GetRecordImage() {
    cv::Mat picture;
    // Empty unless recording_ is set. A refused display image also leaves it empty.
    if (recording_.load()) state_.GetDisplayImage(&picture);
    return picture;
}

int CShowVideoPro::GetDisplayImage(cv::Mat* out) const {
    // Cleared first, so a refusal (no frame yet) leaves out empty rather than holding an older
    // picture.
    if (out) out->release();
    return state_.GetDisplayImage(out);
}
