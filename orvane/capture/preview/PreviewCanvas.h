#pragma once
// What the preview's state asks of its canvas (the zoomable picture with its overlay objects). The Qt
// side implements it (CObjectContainer); the state calls it only under its own lock, so an implementation
// sees one caller at a time and needs no lock of its own.
#include <functional>

#include <opencv2/core.hpp>

#include "preview/PreviewMessages.h"
#include "preview/WaterMarkParam.h"

class IPreviewCanvas {
public:
    virtual ~IPreviewCanvas() = default;

    // Shows a new frame (BGR; grey is expanded); an empty one is ignored.
    virtual void SetImage(const cv::Mat& frame) = 0;
    virtual void ZoomIn() = 0;
    virtual void ZoomOut() = 0;
    virtual void FitView() = 0;
    virtual void RotateViewClockwise() = 0;
    virtual void RotateViewCounterClockwise() = 0;
    virtual void RotateViewHalf() = 0;

    // A new undrawn crop box (the old one deleted) that becomes the active object.
    virtual void NewCropBox() = 0;
    // The same, then placed at the rectangle (frame pixels).
    virtual void SetCropBox(const CropBoxArgs& box) = 0;
    virtual void DeleteCropBox() = 0;
    // The crop box's rectangle in frame pixels; false without a box.
    virtual bool GetCropBoxRect(PreviewRect* rect) const = 0;

    virtual void ShowSubImageBox(const PreviewRect& rect) = 0;
    virtual void DeleteSubImageBox() = 0;
    virtual bool GetSubImageRect(PreviewRect* rect) const = 0;
    virtual bool HasSubImageBox() const = 0;
    // Hands a picture-in-picture frame (packed top-down BGR rows) to the sub-image box, when there is one.
    virtual void SetSubImage(const unsigned char* bgr, int width, int height) = 0;
    virtual void SetSubImageSkew(bool on, double radians) = 0;

    virtual void SetWaterMark(const WaterMarkParam& param) = 0;
    virtual void DeleteWaterMark() = 0;
    virtual bool GetWaterMark(WaterMarkParam* param) const = 0;

    // An empty picture removes the overlay picture; another replaces it by a copy.
    virtual bool SetOverlayImage(const cv::Mat& picture, int rasterOperation) = 0;
    virtual void SetFocusOnClick(bool on) = 0;

    // Draws the sub-image box and the watermark object onto picture (BGR, frame pixels, zoom 1). 1 when
    // the picture is empty, else 0.
    virtual int RenderObjects(int kind, cv::Mat& picture) = 0;
};
