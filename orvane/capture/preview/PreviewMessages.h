#pragma once
// The preview's own message protocol: the numbers, the kinds they carry and the record of one processed
// frame. Every message is served by a typed method of CPreviewState (named beside each number), which
// takes the state's lock, so the handlers run one at a time as they would on one window thread. 1224 is
// also the OCR job dialog's WM_OCR_PROGRESS; the two never meet, as these numbers only reach a preview.
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "frame/Rgb24Frame.h"

using PreviewRect = imaging::FrameRect;

enum PreviewMessage : uint32_t {
    WM_PREVIEW_SUBFRAME = 1124,      // OnSubFrame: a picture-in-picture frame
    WM_PREVIEW_DBLCLK = 1126,        // posted to the owner window on a double click on the picture
    WM_PREVIEW_ADDOBJECT = 1128,     // AddCropBox, AddSubImageBox, AddWaterMark
    WM_PREVIEW_REMOVEOBJECT = 1129,  // RemoveObject
    WM_PREVIEW_GETIMAGE = 1130,      // GetImage (2, 3), GetPieces (4), GetDisplayImage (5)
    WM_PREVIEW_FRAME = 1131,         // OnFrame: a processed main frame
    WM_PREVIEW_SET = 1132,           // SetMargins (0), SetRotation (1), StepZoom (6)
    WM_PREVIEW_GETRECT = 1133,       // GetRect (0, 1), GetWaterMark (2)
    WM_PREVIEW_WATERMARK = 1224,     // SetOverlayImage
    WM_PREVIEW_CANVASFLAG = 1225,    // SetCanvasFlag
};

// Overlay object kinds of ADDOBJECT, REMOVEOBJECT and GETRECT.
enum PreviewObjectKind : int { kPreviewCropBox = 0, kPreviewSubImageBox = 1, kPreviewWaterMark = 2 };
// Picture kinds of GETIMAGE.
enum PreviewImageKind : int {
    kPreviewImageFrame = 2,
    kPreviewImageSubFrame = 3,
    kPreviewImagePieces = 4,
    kPreviewImageDisplay = 5,
};
// Kinds of SET.
enum PreviewSetKind : int { kPreviewSetMargins = 0, kPreviewSetRotation = 1, kPreviewSetZoom = 6 };

// A crop box at a rectangle (frame pixels) with the keep-aspect flag.
struct CropBoxArgs {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool keepAspect = false;
};

// One processed main frame, built by the process thread.
struct PreviewFrameMessage {
    cv::Mat frame;                            // the turned frame before any outline is drawn
    cv::Mat display;                          // the same frame with the detection outlines (the frame
                                              // itself, shared, while detection is off)
    std::vector<cv::RotatedRect> rectangles;  // empty when detection is off
};
