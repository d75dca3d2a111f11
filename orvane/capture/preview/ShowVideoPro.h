#pragma once
// The preview engine of one capture controller: turns the raw frames of one camera (and optionally of a
// picture-in-picture camera) into the live picture and into the current frame that captures grab.
//
// The engine owns the preview state (CPreviewState: current frame, sub-frame, detected rectangles,
// canvas; one lock), the decode and process threads (PreviewEngine) and the window the parent makes
// (IPreviewParent). Every operation that the protocol serves goes straight to the state under its lock,
// never through the GUI thread, so GetFrame, GetCroppedImages and GetRecordImage may be called from any
// thread while the GUI thread is busy. Create, Show, Move and destruction belong to the thread that made
// the engine (the GUI thread). Results of protocol-backed operations: a bool is true when the state
// answered 0; "message result" operations return that answer.
//
// Two variants share this code: CShowVideoThread (the one the program creates) and CShowVideoImpl.
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "common/FrameSlot.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewMessages.h"
#include "preview/PreviewState.h"
#include "preview/PreviewWindow.h"
#include "common/RecordImageSource.h"
#include "preview/ShowHWnd.h"
#include "preview/WaterMarkParam.h"

class CShowVideoPro : public IShowHWnd, public IRecordImageSource {
public:
    CShowVideoPro();
    ~CShowVideoPro() override;
    CShowVideoPro(const CShowVideoPro&) = delete;
    CShowVideoPro& operator=(const CShowVideoPro&) = delete;

    IPreviewWindow* GetHWnd() const override { return window_.get(); }

    // Starts the threads and makes the preview window at rect through parent. False when the window
    // cannot be made (see the variants for a null parent).
    virtual bool Create(IPreviewParent* parent, const PreviewRect& rect) = 0;
    // rect narrowed by the crop margins (see PreviewEngine::ApplyCropMargins).
    void ApplyCropMargins(PreviewRect& rect) const { engine_.ApplyCropMargins(rect); }
    // False for an angle that is not a multiple of 90 (and, in the thread variant, while there is no
    // canvas); turns the canvas when angle % 360 differs from the rotation, then stores it.
    virtual bool SetRotation(int angle);
    // Each margin becomes the nearest multiple of 4 (truncate(v / 4 + 0.5) * 4), values above the largest
    // multiple of 4 that fits an int counting as that one. True.
    bool SetCropMargins(int left, int top, int right, int bottom);
    // On: detection runs with the settings and the crop box is deleted. Off: detection stops and the
    // detected rectangles are emptied (multi-document and sensitivity keep their values).
    virtual void SetAutoCrop(bool on, bool multiDocument, float sensitivity);
    void SetDetectParams(bool detectOnly, bool multiDocument, float sensitivity);
    // Show: automatic cropping stops and a new crop box waits to be dragged out; hide: deletes it.
    int ShowCropBox(bool show);
    bool GetCropBoxRect(PreviewRect* rect) const;
    // Negative left or top become 0.
    bool AddCropBox(int left, int top, int right, int bottom, bool keepAspect);
    bool Show(bool show);
    bool Move(int left, int top, int right, int bottom);
    // A deep copy of the current frame (empty before the first one).
    cv::Mat GetFrame() const;
    cv::Mat GetSubFrame() const;
    // The pieces a capture cuts out (see CPreviewState::GetPieces).
    std::vector<cv::Mat> GetCroppedImages() const;
    bool ShowSubImage(const PreviewRect& rect);
    bool GetSubImageRect(PreviewRect* rect) const;
    virtual int HideSubImage();
    bool AddWaterMark(const WaterMarkParam& param);
    bool GetWaterMark(WaterMarkParam* param) const;
    virtual int RemoveWaterMark();
    bool SetWaterMarkImage(const cv::Mat& picture, int rasterOperation);
    int SetCanvasFlag(intptr_t value);
    // One zoom step of the canvas: in when true.
    virtual void StepZoom(bool in) = 0;
    // The display rendering while the recording flag is set, else empty. Any thread.
    cv::Mat GetRecordImage() override;
    // The display rendering (frame with sub-image box and watermark) in out; the state's answer.
    int GetDisplayImage(cv::Mat* out) const;

    void SetRecording(bool on) { recording_.store(on); }
    bool Recording() const { return recording_.load(); }
    // Raw slots 0 (main) and 1 (picture-in-picture) for the sources' WriteFrameSlot.
    FrameSlot* RawSlot(int index) { return engine_.RawSlot(index); }
    CPreviewState& State() { return state_; }
    PreviewEngine& Engine() { return engine_; }
    const PreviewRect& Rect() const { return rect_; }

protected:
    // Stops the threads, destroys the window and then the canvas.
    void Shutdown();
    // Makes the window through parent (replacing any earlier one); false when that fails.
    bool MakeWindow(IPreviewParent* parent, const PreviewRect& rect);

    CPreviewState state_;
    PreviewEngine engine_{state_};
    std::unique_ptr<IPreviewWindow> window_;
    IPreviewParent* parent_ = nullptr;
    PreviewRect rect_;
    std::atomic<bool> recording_{false};
};
