#pragma once
// Deskew and crop: turns a detected document into an upright image.
//
// Stateless functions on cv::Mat that run on the caller's thread and may be called from several threads
// at once. None throws: OpenCV errors are caught and reported through the failure result given below.
//
// How capture processing (CImageSaver::ProcessFrame) uses them: one document is found with
// DetectDocument(9, 3, 0.2, 0.01, 8.0), several with DetectAllDocuments; each document's rectangle is cut
// with CropRotatedRect, or, with deformation correction on, with StraightenDocument (refined on the full
// frame and cut from the working image, or CropRotatedRect itself when the refinement fails). Custom
// crop box: CropRect. Black-and-white pages get CleanBorders(20, 21) after binarisation.
#include <vector>

#include <opencv2/core.hpp>

namespace imaging {

// Copies the part of the rectangle (x, y, w, h) that lies inside src into a new image of src's type and
// appends it to *out. False (nothing appended) for an empty src, a null out or an empty clipped rectangle.
bool CropRect(cv::Mat src, std::vector<cv::Mat>* out, int x, int y, int w, int h);

// The deskewed content of r (see RemapRotatedRect), stored in *out (when out is not null) and returned.
// An empty image when r is smaller than 1×1, src is empty or on an OpenCV error.
cv::Mat CropRotatedRect(cv::Mat* out, const cv::Mat& src, cv::RotatedRect r);

// Cuts r out of *src upright, with bilinear interpolation. For |angle| <= 45 the output is (int)width
// wide and (int)height high; beyond ±45 degrees the rectangle is turned by 90 degrees the other way and
// width and height swap, so a rectangle at 50 degrees comes out as the same one at -40. Output pixels
// whose source lies outside the frame are 255 in every channel. Stored in *out (when not null) and
// returned; empty for a null or empty src, a side under one pixel, or an OpenCV error.
cv::Mat RemapRotatedRect(cv::RotatedRect r, cv::Mat* out, const cv::Mat* src);

// True when an edge pixel whose gradient points at gradientDeg (0..360) runs along a side at sideDeg
// (-90..90): its own direction, gradientDeg + 90 brought into -90..90, lies less than 20 degrees from
// sideDeg, counted across the ±90 wrap. The refinement keeps only such pixels in each side's band.
bool EdgeRunsAlongSide(float gradientDeg, double sideDeg);

// Finds the four edges of the document roughly outlined by `rough` (as DetectDocument found it on
// `image`) with a Hough search in a band along each side, and returns the 3×3 perspective matrix (CV_64F)
// that maps the document onto an upright rectangle, whose size goes to *outSize. margin > 0 trims margin
// pixels from every side of the corrected page; margin < 0 adds them. A side without a usable line, or
// whose line meets a neighbour at no finite point, follows the rough rectangle's side instead.
// The result is also stored in *matrix (when not null). Failure: an empty matrix and a size of 0×0 for an
// empty image, a degenerate result (a side of the corrected page <= 0 or over twice the frame's larger
// side) or an OpenCV error; StraightenDocument then uses CropRotatedRect of the rough rectangle.
// Detector parameters as for DetectDocument; capture processing passes k 8.0, medianK 9, margin 0,
// scale 0.2, sobelK 3.
cv::Mat RefineDocumentEdges(cv::Mat* matrix, cv::Mat image, cv::RotatedRect rough, cv::Size* outSize,
                            double k, int medianK, int margin, float scale, int sobelK);

// RefineDocumentEdges on `image` followed by the perspective warp to the returned size (bilinear,
// constant black border); when the refinement fails, CropRotatedRect(rough) instead. The page is cut from
// `source` when it is given (an image of the same size as `image`), else from `image`. It goes to *out
// (when not null) and is returned; empty only when the fallback crop is empty too.
// A page too small for four separate sides (under about 32 pixels across at the working scale, where
// the bands of opposite sides overlap) always takes the fallback.
cv::Mat StraightenDocument(cv::Mat* out, const cv::Mat& image, cv::RotatedRect rough, double k, int medianK,
                           int margin, float scale, int sobelK, const cv::Mat& source = cv::Mat());

// Detects the document (DetectDocument with the given parameters) and cuts it out upright:
// margin < 0 grows the rectangle by 2·|margin| in width and height; margin >= 0 trims margin pixels from
// every side of the deskewed crop when the crop is larger than twice the margin, and otherwise leaves
// *out unchanged while still returning true. False (and *out unchanged) when no document is found or
// out is null.
bool AutoCropWithMargin(int margin, cv::Mat* out, cv::Mat src, double k, int medianK, int sobelK, float scale,
                        float minArea);

// Whitens long dark runs along the four edges of a black-and-white page (8-bit, 255 paper, 0 ink): in a
// strip of stripWidth pixels along each side, dark runs at least kernelLength long parallel to that side
// turn white; everything else stays. Strips are clamped to the image. False only for an empty image (or
// an OpenCV error).
bool CleanBorders(cv::Mat& img, int stripWidth, int kernelLength);

}  // namespace imaging
