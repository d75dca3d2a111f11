#pragma once
// Whether the region a document detector found on a camera frame is the page, so that reading inside it
// reads the page's text: around a page lies the desk, while around a ruled table, a frame or a picture
// printed on the page (which the detector may find instead, when the page's own edge does not show) the
// paper goes on, and so may the text.
//
// Stateless; any thread; nothing here throws.
#include <opencv2/core.hpp>

namespace ocr {

class PageRegion {
public:
    // False when, along any side of found that lies inside the frame, the frame just outside the side
    // (a 25th of the region's smaller side away, at least 8 pixels: the detector's edges may lie a few
    // pixels off the page's) is about as bright as just inside
    // it (the median outside reaches 0.85 of the median inside): the paper goes on beyond the region. True
    // otherwise, also when no side can be looked at; false for an empty frame or region or on an OpenCV
    // error. frame: 8-bit grey, BGR or BGRA.
    static bool IsPage(const cv::Mat& frame, const cv::RotatedRect& found);
};

}  // namespace ocr
