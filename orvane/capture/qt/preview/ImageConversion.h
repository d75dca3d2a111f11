#pragma once
// Row copies between cv::Mat and QImage for rendering captures. QImage::Format_BGR888 has cv::Mat's byte
// order (B, G, R); QImage rows are padded to 4 bytes, so rows are copied one by one. Throw nothing.
#include <QImage>

#include <opencv2/core.hpp>

// Replaces image by a 24-bit (Format_BGR888) copy of mat (8-bit, three channels). False, with image
// null, for any other mat.
bool MatToImage(const cv::Mat& mat, QImage& image);

// Replaces mat by an 8-bit three-channel copy of image (converted to 24-bit B, G, R first when it has
// another format). False, with mat empty, for a null image.
bool ImageToMat(const QImage& image, cv::Mat& mat);
