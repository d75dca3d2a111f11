#pragma once
// Black-and-white pages: a local threshold that adapts to contrast, and removal of small dark specks.
//
// Stateless functions, safe on any thread, throwing nothing. Black-and-white images are 8-bit one-channel,
// 255 paper and 0 ink; a dark pixel is one below 125.
#include <opencv2/core.hpp>

namespace imaging {

// Turns a page (8-bit BGR or grey) black-and-white. Where the k×k neighbourhood has contrast (its
// max − min range, over a 5×5 Gaussian blur, above the range's Otsu threshold) a pixel is paper when it
// is above max − factor·range; in flat areas it is paper unless it is darker than the background
// (median, aperture (backgroundSize/20)·2 + 1, at 0.1 scale) by more than the Otsu threshold of the
// page's difference from that background; a perfectly flat page is all paper. Callers pass kernel 21,
// backgroundSize 301 and factor 0.4 (0.5 for the document camera with vendor id 1772 and product id
// 1012). The page goes to *out (when not null) and is returned. An empty src gives an empty image in
// *out; an unsupported src (not 8-bit with 1, 3 or 4 channels), a kernel below 1 or an OpenCV error
// returns an empty image and leaves *out untouched.
cv::Mat BinarizeDocument(cv::Mat* out, cv::Mat src, int kernel, int backgroundSize, double factor);

// Whitens every 8-connected component of dark pixels with fewer than maxSize pixels. maxSize <= 0 changes
// nothing and returns true. False (image untouched) for an image that is not 8-bit one-channel.
bool RemoveSpecks(cv::Mat& bw, int maxSize);

}  // namespace imaging
