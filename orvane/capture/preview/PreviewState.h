#pragma once
// The preview's window-side state: the current frame and sub-frame, the detected rectangles of the
// latest frame and the canvas, guarded by one mutex. Each message of the preview protocol
// (PreviewMessages.h) is one method here that takes the lock, so any thread may call them (the process
// thread with frames, the GUI thread with the engine's operations, the orientation and inspect threads
// with GetImage) and the handlers run one at a time. No method waits on another thread while it holds the
// lock; its outgoing calls, the double-click notice to the owner and the canvas's repaint request, are
// posts.
//
// The crop margins, the rotation and the detection settings are single atomic words that the process
// thread reads without the lock (relaxed: a frame processed with an old value is harmless).
//
// Results follow the protocol: 0 done, 1 refused (no canvas, no object, no frame).
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <opencv2/core.hpp>

#include "preview/BGR24Data.h"
#include "common/NotifyWindow.h"
#include "preview/PreviewCanvas.h"
#include "preview/PreviewMessages.h"
#include "preview/WaterMarkParam.h"

// Settings the process thread reads on every frame.
struct PreviewSettings {
    std::atomic<int> marginLeft{-1}, marginTop{-1}, marginRight{-1}, marginBottom{-1};  // -1 not set
    std::atomic<int> rotation{0};  // degrees, a multiple of 90
    std::atomic<bool> autoCrop{false};
    std::atomic<bool> detectOnly{false};
    std::atomic<bool> multiDocument{false};
    std::atomic<float> sensitivity{0.03f};
};

class CPreviewState {
public:
    CPreviewState() = default;
    CPreviewState(const CPreviewState&) = delete;
    CPreviewState& operator=(const CPreviewState&) = delete;

    PreviewSettings& Settings() { return settings_; }
    const PreviewSettings& Settings() const { return settings_; }

    // The window that receives WM_PREVIEW_DBLCLK (not owned; may be null).
    void SetOwner(INotifyWindow* owner);
    // Takes the canvas (null deletes it: the window's destruction). The canvas exists from the window's
    // creation to its destruction.
    void SetCanvas(std::unique_ptr<IPreviewCanvas> canvas);
    bool HasCanvas() const;
    // The lock for the Qt widget, which drives the canvas it created (mouse, painting) under it.
    std::unique_lock<std::mutex> Lock() const { return std::unique_lock<std::mutex>(mutex_); }

    // WM_PREVIEW_FRAME: the current frame becomes message.frame (shared), the rectangles a copy; the
    // canvas shows message.display; the sub-image box's skew indicator follows the first rectangle while
    // automatic cropping runs.
    void OnFrame(const PreviewFrameMessage& message);
    // WM_PREVIEW_SUBFRAME: the sub-image box (when shown) takes the frame and the current sub-frame
    // becomes a copy of it. A null frame is ignored. 0.
    int OnSubFrame(const qxcam::CBGR24Data* frame);
    // Posts WM_PREVIEW_DBLCLK (0, 0) to the owner (the canvas saw a double click).
    void PostDoubleClick();

    // WM_PREVIEW_ADDOBJECT kind 0: null box → a new crop box the user drags out; else a box at args.
    int AddCropBox(const CropBoxArgs* box);
    // Kind 1 and kind 2.
    int AddSubImageBox(const PreviewRect& rect);
    int AddWaterMark(const WaterMarkParam& param);
    // WM_PREVIEW_REMOVEOBJECT: deletes the object of kind when lParam is 0 (or whatever lParam is, with
    // anyLParam) and a canvas exists. 0.
    int RemoveObject(int kind, intptr_t lParam, bool anyLParam = false);
    // WM_PREVIEW_GETIMAGE kinds 2 and 3: a deep copy of the current frame or sub-frame (empty before the
    // first one). 1 for another kind.
    int GetImage(int kind, cv::Mat* out) const;
    // Kind 4: the pieces a capture cuts out of the current frame (sub-image box and watermark drawn in at
    // full resolution): the deskewed detected rectangles while automatic cropping runs, else the crop box
    // region clamped to the frame (nothing when it lies outside), else the whole frame. 1 before the first
    // frame (pieces untouched).
    int GetPieces(std::vector<cv::Mat>* pieces) const;
    // Kind 5: the current frame with the sub-image box and watermark drawn in. 1 before the first frame.
    int GetDisplayImage(cv::Mat* out) const;
    // WM_PREVIEW_SET kind 0: the four crop margins.
    int SetMargins(const PreviewRect& margins);
    // Kind 1: turns the canvas from the stored rotation to angle (d = stored - angle: 90 or -270
    // counter-clockwise, -90 or 270 clockwise, +-180 half) and stores angle; nothing without a canvas. 0.
    int SetRotation(int angle);
    // Kind 6: one zoom step of the canvas, in for lParam 0, out otherwise. 0.
    int StepZoom(intptr_t lParam);
    // WM_PREVIEW_GETRECT kinds 0 and 1: the object's rectangle (frame pixels); 0 when it exists, else 1.
    int GetRect(int kind, PreviewRect* rect) const;
    // Kind 2: the watermark's parameters with its current box.
    int GetWaterMark(WaterMarkParam* param) const;
    // WM_PREVIEW_WATERMARK: the canvas's overlay picture (a copy; empty removes it). 1 without canvas.
    int SetOverlayImage(const cv::Mat* picture, int rasterOperation);
    // WM_PREVIEW_CANVASFLAG: the canvas's focus-on-click flag; turning it off also fits the view. 0.
    int SetCanvasFlag(intptr_t value);

    // Engine-side steps that touch window state: deleting the crop box when automatic cropping starts,
    // and emptying the rectangles when it stops.
    void DeleteCropBox();
    void ClearRectangles();
    std::vector<cv::RotatedRect> Rectangles() const;

private:
    int RenderLocked(int kind, cv::Mat& picture) const;

    mutable std::mutex mutex_;
    PreviewSettings settings_;
    INotifyWindow* owner_ = nullptr;
    std::unique_ptr<IPreviewCanvas> canvas_;
    cv::Mat frame_;
    cv::Mat subFrame_;
    std::vector<cv::RotatedRect> rectangles_;
};
