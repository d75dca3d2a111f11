#pragma once
// The preview canvas: the latest frame shown fitted or zoomed in steps from 1/8 to 8 (mouse wheel about
// the mouse, ZoomIn/ZoomOut about the view centre), panned by dragging a zoomed picture, with up to three
// overlay objects (crop box, sub-image box, watermark) that the mouse selects, moves and resizes, and an
// optional overlay picture. It renders the visible part of the frame once per frame into a clean copy
// (area averaging at or below zoom 1, pixel replication above; panning renders only the uncovered bands)
// and composes the objects over it when the window paints.
//
// Widget-free (QtGui and OpenCV): the preview window (CPreviewWidget) feeds it the client size and the
// mouse, and paints what Compose returns. It has no lock of its own; its owner, CPreviewState, calls it
// under the state's lock, and so does the window. Repaint requests go to the callback, which must not
// block.
#include <functional>
#include <memory>

#include <QImage>

#include <opencv2/core.hpp>

#include "preview/CanvasLayout.h"
#include "preview/PreviewCanvas.h"
#include "preview/SubImageBox.h"
#include "preview/TrackRectangle.h"
#include "preview/WaterMarkObject.h"

class CObjectContainer : public IPreviewCanvas, public IOverlayOwner {
public:
    CObjectContainer();
    ~CObjectContainer() override;

    // IPreviewCanvas.
    void SetImage(const cv::Mat& frame) override;
    void ZoomIn() override;
    void ZoomOut() override;
    void FitView() override;
    void RotateViewClockwise() override;
    void RotateViewCounterClockwise() override;
    void RotateViewHalf() override;
    void NewCropBox() override;
    void SetCropBox(const CropBoxArgs& box) override;
    void DeleteCropBox() override;
    bool GetCropBoxRect(PreviewRect* rect) const override;
    void ShowSubImageBox(const PreviewRect& rect) override;
    void DeleteSubImageBox() override;
    bool GetSubImageRect(PreviewRect* rect) const override;
    bool HasSubImageBox() const override { return subBox_ != nullptr; }
    void SetSubImage(const unsigned char* bgr, int width, int height) override;
    void SetSubImageSkew(bool on, double radians) override;
    void SetWaterMark(const WaterMarkParam& param) override;
    void DeleteWaterMark() override;
    bool GetWaterMark(WaterMarkParam* param) const override;
    bool SetOverlayImage(const cv::Mat& picture, int rasterOperation) override;
    void SetFocusOnClick(bool on) override { focusOnClick_ = on; }
    int RenderObjects(int kind, cv::Mat& picture) override;

    // IOverlayOwner.
    void InvalidateView(const overlay::Rect& view) override;
    bool GetFrameSize(int* width, int* height) const override;
    void SetCursorShape(overlay::Cursor cursor) override { cursor_ = cursor; }

    // The window's side. A client area without width or height skips layout.
    void SetClientSize(int width, int height);
    // The client area as painted: a light grey field with a black border, the visible part of the frame at
    // the display rectangle with the sub-image box, watermark and crop box over it, then the overlay
    // picture. Null before the first client size.
    QImage Compose();
    // Mouse input in client coordinates.
    void OnLButtonDown(unsigned flags, int x, int y);
    void OnMouseMove(unsigned flags, int x, int y);
    void OnLButtonUp(unsigned flags, int x, int y);
    // With a crop box: replaces it by a new one that the drag draws. Nothing without one.
    void OnRButtonDown(unsigned flags, int x, int y);
    void OnRButtonUp(unsigned flags, int x, int y);
    // Deselects the crop box; the window then tells its owner (WM_PREVIEW_DBLCLK).
    void OnLButtonDblClk();
    // One wheel step (delta > 0 in, < 0 out) about the picture point under the last mouse position;
    // overControl: the wheel position lies in the control.
    void OnMouseWheel(int delta, bool overControl);
    bool FocusOnClick() const { return focusOnClick_; }
    overlay::Cursor Cursor() const { return cursor_; }
    void SetRepaintCallback(std::function<void()> callback) { repaint_ = std::move(callback); }

    // Inspection.
    float Zoom() const { return zoom_; }
    float FitZoom() const { return fitZoom_; }
    bool FitMode() const { return fitMode_; }
    const PreviewRect& Visible() const { return visible_; }
    const PreviewRect& Display() const { return display_; }
    const cv::Mat& FramePicture() const { return frame_; }
    CTrackRectangle* CropBox() const { return cropBox_.get(); }
    CSubImageBox* SubImageBox() const { return subBox_.get(); }
    CWaterMarkObject* WaterMark() const { return waterMark_.get(); }
    CDrawObject* ActiveObject() const { return active_; }

private:
    PreviewRect Client() const { return PreviewRect{0, 0, clientWidth_, clientHeight_}; }
    void Layout(int ax, int ay, int px, int py);
    void LayoutAboutCentres();
    void Render();
    void RenderView();
    // Renders the part (bx, by, bw, bh) of the visible rectangle (buffer coordinates) into the clean copy.
    void RenderRegion(int bx, int by, int bw, int bh);
    // Moves the visible rectangle to `to`, reusing the clean copy and rendering only the exposed bands.
    void PanView(const PreviewRect& to);
    void RenderFit();
    void Invalidate();
    // The image point at the centre of the visible rectangle.
    void ViewCentreImagePoint(int* ix, int* iy) const;
    void ApplyZoom(float zoom);
    void ToView(int x, int y, int* vx, int* vy) const;
    void SetObjectsZoom();
    void Rotate(int kind);

    int clientWidth_ = 0;
    int clientHeight_ = 0;
    CDrawObject* active_ = nullptr;
    std::unique_ptr<CTrackRectangle> cropBox_;
    std::unique_ptr<CSubImageBox> subBox_;
    std::unique_ptr<CWaterMarkObject> waterMark_;
    QImage overlay_;
    int overlayRop_ = 0;
    bool focusOnClick_ = true;
    bool leftDrag_ = false;
    cv::Mat frame_;  // the latest frame, BGR
    QImage clean_;   // the rendered visible rectangle without objects
    PreviewRect visible_;
    PreviewRect display_;
    float zoom_ = -1.0f;
    float fitZoom_ = 1.0f;
    bool fitMode_ = false;
    int lastX_ = 0;
    int lastY_ = 0;
    overlay::Cursor cursor_ = overlay::Cursor::Arrow;
    std::function<void()> repaint_;
};
