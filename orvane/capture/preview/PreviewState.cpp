/*
 * Keeps the preview's latest frame, sub-frame and detected rectangles, and forwards window
 * operations to the canvas. Each public method takes mutex_ before it touches this state;
 * GetPieces alone releases the lock before its main work and cuts from a private copy. Frames come
 * in through OnFrame and OnSubFrame, which store them even when no canvas exists, so GetImage and
 * GetPieces also work for a preview without a window. Canvas calls happen only while a canvas is
 * set; without one, most methods return 1 or do nothing. RenderLocked must be called with mutex_
 * already held.
 */
#include "preview/PreviewState.h"

#include <algorithm>

#include "OrvaneMessages.h"
#include "geometry/DeskewCrop.h"

namespace {

// Converts the detected rectangle's angle from degrees to radians: 90 degrees gives 1.5708.
constexpr double kPi = 3.141592653589793;

}  // namespace

void CPreviewState::SetOwner(INotifyWindow* owner) {
    std::lock_guard<std::mutex> lock(mutex_);
    owner_ = owner;
}

void CPreviewState::SetCanvas(std::unique_ptr<IPreviewCanvas> canvas) {
    // The previous canvas is moved into old, so it is destroyed when this function returns, after
    // the lock is released, not while mutex_ is held.
    std::unique_ptr<IPreviewCanvas> old;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        old = std::move(canvas_);
        canvas_ = std::move(canvas);
    }
}

bool CPreviewState::HasCanvas() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return canvas_ != nullptr;
}

void CPreviewState::OnFrame(const PreviewFrameMessage& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stored before the canvas check, so a preview without a window still has a current frame and
    // detections for GetImage, GetPieces and Rectangles. frame_ shares message.frame's pixels, and
    // GetImage clones it when handing it out.
    frame_ = message.frame;
    rectangles_ = message.rectangles;
    if (!canvas_) return;
    canvas_->SetImage(message.display);
    // The skew indicator is set only while a sub-image box is shown. It follows the first
    // rectangle only, and it is switched off when automatic cropping is off or nothing was
    // detected.
    if (canvas_->HasSubImageBox()) {
        if (settings_.autoCrop.load(std::memory_order_relaxed) && !rectangles_.empty())
            canvas_->SetSubImageSkew(true, rectangles_.front().angle * kPi / 180.0);
        else
            canvas_->SetSubImageSkew(false, 0.0);
    }
}

int CPreviewState::OnSubFrame(const qxcam::CBGR24Data* frame) {
    // Checked before the lock is taken. It returns 0 like every other path, so a caller cannot
    // tell an ignored frame from a stored one.
    if (frame == nullptr) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    int width = 0, height = 0;
    if (!frame->GetSize(&width, &height)) {
        // A frame without a size clears the sub-frame, so GetImage kind 3 then returns an empty
        // picture.
        subFrame_.release();
        return 0;
    }
    if (canvas_ && canvas_->HasSubImageBox()) canvas_->SetSubImage(frame->Data(), width, height);
    frame->ToMat(subFrame_);
    return 0;
}

void CPreviewState::PostDoubleClick() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (owner_) owner_->Post(WM_PREVIEW_DBLCLK, 0, 0);
}

int CPreviewState::AddCropBox(const CropBoxArgs* box) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!canvas_) return 1;
    if (box == nullptr)
        canvas_->NewCropBox();
    else
        canvas_->SetCropBox(*box);
    return 0;
}

int CPreviewState::AddSubImageBox(const PreviewRect& rect) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!canvas_) return 1;
    canvas_->ShowSubImageBox(rect);
    return 0;
}

int CPreviewState::AddWaterMark(const WaterMarkParam& param) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!canvas_) return 1;
    canvas_->SetWaterMark(param);
    return 0;
}

int CPreviewState::RemoveObject(int kind, intptr_t lParam, bool anyLParam) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A nonzero lParam without anyLParam is ignored rather than refused. Unknown kinds also end
    // with 0, so the result does not show whether anything was removed.
    if (!canvas_ || (lParam != 0 && !anyLParam)) return 0;
    switch (kind) {
        case kPreviewCropBox:
            canvas_->DeleteCropBox();
            break;
        case kPreviewSubImageBox:
            canvas_->DeleteSubImageBox();
            break;
        case kPreviewWaterMark:
            canvas_->DeleteWaterMark();
            break;
        default:
            break;
    }
    return 0;
}

int CPreviewState::GetImage(int kind, cv::Mat* out) const {
    if (out == nullptr) return 1;
    std::lock_guard<std::mutex> lock(mutex_);
    if (kind == kPreviewImageFrame) {
        *out = frame_.clone();
        return 0;
    }
    if (kind == kPreviewImageSubFrame) {
        *out = subFrame_.clone();
        return 0;
    }
    return 1;
}

// The caller must hold mutex_. Without a canvas the picture is left as it is and 0 is returned.
int CPreviewState::RenderLocked(int kind, cv::Mat& picture) const {
    if (!canvas_) return 0;
    return canvas_->RenderObjects(kind, picture);
}

int CPreviewState::GetPieces(std::vector<cv::Mat>* pieces) const {
    if (pieces == nullptr) return 1;
    cv::Mat picture;
    std::vector<cv::RotatedRect> rectangles;
    PreviewRect box;
    bool hasBox = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Returns before pieces is touched. The later paths append to pieces without clearing it
        // first.
        if (frame_.empty()) return 1;
        // The rectangles are copied only while automatic cropping runs; otherwise the crop box or
        // the whole frame is used.
        if (settings_.autoCrop.load(std::memory_order_relaxed)) rectangles = rectangles_;
        // Only 8-bit three-channel frames are copied; any other type leaves picture empty before
        // rendering.
        if (frame_.type() == CV_8UC3) picture = frame_.clone();
        RenderLocked(kPreviewImagePieces, picture);
        // The crop box is asked for directly: this handler already holds the lock.
        hasBox = canvas_ && canvas_->GetCropBoxRect(&box);
    }
    // The cutting works on the private copy, without holding up frames and grabs.
    if (picture.empty()) return 0;
    if (!rectangles.empty()) {
        for (const cv::RotatedRect& r : rectangles) {
            // Each rotated rectangle is cut out of the rendered copy. A rectangle that yields an
            // empty piece is skipped and does not fail the call.
            cv::Mat piece = imaging::CropRotatedRect(nullptr, picture, r);
            if (!piece.empty()) pieces->push_back(piece);
        }
        return 0;
    }
    if (hasBox) {
        // Clamp example: box (-10, 5, 700, 500) on a 640x480 picture gives left 0, top 5, right
        // 640, bottom 480, so a 640x475 piece. A box lying wholly outside gives no piece and still
        // returns 0.
        const int left = std::max(box.left, 0), top = std::max(box.top, 0);
        const int right = std::min(box.right, picture.cols), bottom = std::min(box.bottom, picture.rows);
        if (right - left > 0 && bottom - top > 0)
            pieces->push_back(picture(cv::Rect(left, top, right - left, bottom - top)).clone());
        return 0;
    }
    // The rendered copy is already private to this call, so it is appended without another clone.
    pieces->push_back(picture);
    return 0;
}

int CPreviewState::GetDisplayImage(cv::Mat* out) const {
    if (out == nullptr) return 1;
    std::lock_guard<std::mutex> lock(mutex_);
    if (frame_.empty()) return 1;
    cv::Mat picture;
    if (frame_.type() == CV_8UC3) picture = frame_.clone();
    // Unlike in GetPieces, rendering runs under the lock here, so OnFrame waits until it ends.
    RenderLocked(kPreviewImageDisplay, picture);
    *out = picture;
    return 0;
}

int CPreviewState::SetMargins(const PreviewRect& margins) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stored one value at a time. The process thread reads each value on its next frame, so a
    // single frame may see a mix of old and new margins.
    settings_.marginLeft.store(margins.left, std::memory_order_relaxed);
    settings_.marginTop.store(margins.top, std::memory_order_relaxed);
    settings_.marginRight.store(margins.right, std::memory_order_relaxed);
    settings_.marginBottom.store(margins.bottom, std::memory_order_relaxed);
    return 0;
}

int CPreviewState::SetRotation(int angle) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Without a canvas the new angle is not stored here; CShowVideoPro::SetRotation stores it
    // itself.
    if (!canvas_) return 0;
    // Example: stored 0 and angle 90 give d = -90, a clockwise turn. Stored 270 and angle 0 give d
    // = 270, also clockwise. Any other d turns nothing, but angle is still stored.
    const int d = settings_.rotation.load(std::memory_order_relaxed) - angle;
    if (d == 90 || d == -270)
        canvas_->RotateViewCounterClockwise();
    else if (d == -90 || d == 270)
        canvas_->RotateViewClockwise();
    else if (d == 180 || d == -180)
        canvas_->RotateViewHalf();
    settings_.rotation.store(angle, std::memory_order_relaxed);
    return 0;
}

int CPreviewState::StepZoom(intptr_t lParam) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!canvas_) return 0;
    if (lParam == 0)
        canvas_->ZoomIn();
    else
        canvas_->ZoomOut();
    return 0;
}

int CPreviewState::GetRect(int kind, PreviewRect* rect) const {
    if (rect == nullptr) return 1;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!canvas_) return 1;
    // The watermark (kind 2) has its own getter, GetWaterMark, so that kind ends with 1 here.
    if (kind == kPreviewCropBox) return canvas_->GetCropBoxRect(rect) ? 0 : 1;
    if (kind == kPreviewSubImageBox) return canvas_->GetSubImageRect(rect) ? 0 : 1;
    return 1;
}

int CPreviewState::GetWaterMark(WaterMarkParam* param) const {
    if (param == nullptr) return 1;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!canvas_) return 1;
    return canvas_->GetWaterMark(param) ? 0 : 1;
}

int CPreviewState::SetOverlayImage(const cv::Mat* picture, int rasterOperation) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!canvas_) return 1;
    // Cloned so the caller may change or free its picture afterwards; a null picture passes an
    // empty one.
    canvas_->SetOverlayImage(picture ? picture->clone() : cv::Mat(), rasterOperation);
    return 0;
}

int CPreviewState::SetCanvasFlag(intptr_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!canvas_) return 0;
    canvas_->SetFocusOnClick(value != 0);
    if (value == 0) canvas_->FitView();
    return 0;
}

void CPreviewState::DeleteCropBox() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (canvas_) canvas_->DeleteCropBox();
}

void CPreviewState::ClearRectangles() {
    std::lock_guard<std::mutex> lock(mutex_);
    rectangles_.clear();
}

std::vector<cv::RotatedRect> CPreviewState::Rectangles() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy, so the caller can iterate it while new frames replace rectangles_.
    return rectangles_;
}
