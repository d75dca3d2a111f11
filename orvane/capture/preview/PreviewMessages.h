#pragma once
// The preview's own message protocol: the kinds its messages carry and the record of one processed frame.
// The numbers (WM_PREVIEW_...) are Orvane's (OrvaneMessages.h). Every message is served by a typed method of
// CPreviewState (named beside each number there), which takes the state's lock, so the handlers run one at
// a time as they would on one window thread.
#include <vector>

#include <opencv2/core.hpp>

#include "OrvaneMessages.h"
#include "frame/Rgb24Frame.h"

using PreviewRect = imaging::FrameRect;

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
