#pragma once
// Helpers shared by the document-imaging functions.
#include <array>
#include <cstdint>
#include <functional>

#include <opencv2/core.hpp>

namespace imaging {

// Grey conversion used throughout document imaging: OpenCV's RGB-to-grey conversion applied to BGR
// images, so the stored first channel (blue) weighs 0.299 and the third (red) 0.114. A one-channel image
// is returned as it is (shared pixels); an empty or unsupported image gives an empty image.
cv::Mat ToGrey(const cv::Mat& image);

// Brings a rotated rectangle into the one angle convention document imaging uses: angle in (-45, 45],
// width and height swapped (and the angle turned by 90 degrees) as needed, so the same rectangle always
// comes out the same whatever convention produced it (OpenCV's minimum-area rectangle has reported
// [-90, 0) in older releases and (0, 90] in newer ones). The rectangle's geometry is unchanged; a
// non-finite angle is returned as it is.
cv::RotatedRect NormalizeRectAngle(const cv::RotatedRect& r);

// OpenCV's median filter (replicated border) computed in row stripes on all cores, pixel for pixel the
// same as cv::medianBlur; apertures of 7 to 15 on 8-bit images by column histograms of our own, in a third
// of OpenCV's time on one channel and two thirds on three. ksize odd and at least 3 (for ksize above 5 the
// image must be 8-bit). An empty image for an empty or unsuitable input or a bad aperture.
cv::Mat MedianFilter(const cv::Mat& src, int ksize);

// Otsu's threshold of 8-bit values from their histogram (counts of 0..255): the level that cv::threshold
// with THRESH_OTSU returns for an image of that histogram, 0 for an empty one. Lets a road count the
// levels in passes of its own instead of a whole-image pass of OpenCV's.
double OtsuThreshold(const std::array<uint64_t, 256>& histogram);

// Adds the levels of an 8-bit one-channel image to histogram.
void CountLevels(const cv::Mat& image, std::array<uint64_t, 256>* histogram);

// Runs body(first, last) on all cores over consecutive row ranges [first, last) that together cover
// [0, rows) once, each at least minRows long where there are that many rows. body may write only rows
// of its own range of whatever it fills. An exception of body is thrown again once every range has
// ended. OpenCV calls inside body run on the calling core (OpenCV does not nest its parallel loops).
void ForEachRowStripe(int rows, int minRows, const std::function<void(int first, int last)>& body);

}  // namespace imaging
