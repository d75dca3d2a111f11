/*
 * Supplies the building blocks of the Gabor features. A tag's wavelength parameters are parsed and
 * expanded into a wavelength list, and GaborKernels builds a real and optionally imaginary kernel
 * per orientation and wavelength. ConvolveSame filters a float image with such a kernel in the
 * frequency domain, and GaussianZonePool reduces each response plane to per-zone values weighted
 * towards each zone's centre.
 */
#include "features/GaborCommon.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace ocr {

GaborWavelengths ParseGaborTag(const std::string& tag) {
    GaborWavelengths p;
    if (tag.size() <= 4) return p;
    int values[3] = {0, 0, 0};
    // Example: "GAB:6:3:12" reads 6, 3 and 12; "GAB:6:3" has no colon after the 3, so last becomes
    // 0; text strtol cannot read gives 0.
    const char* s = tag.c_str() + 4;  // after the key and its ':'
    for (int i = 0; i < 3; ++i) {
        values[i] = static_cast<int>(std::strtol(s, nullptr, 10));
        const char* colon = std::strchr(s, ':');
        if (!colon) {
            for (int j = i + 1; j < 3; ++j) values[j] = 0;
            break;
        }
        s = colon + 1;
    }
    p.first = values[0];
    p.step = values[1];
    p.last = values[2];
    return p;
}

std::vector<int> GaborWavelengthList(const GaborWavelengths& params, size_t maxCount) {
    std::vector<int> list;
    if (params.step <= 0 || params.first <= 0) return list;
    // The 64-bit counter keeps l + step from overflowing near INT_MAX. The defaults 4, 2, 8 give
    // 4, 6, 8, and a first value above last gives an empty list; reaching maxCount with values
    // still left discards the whole list rather than truncating it.
    for (int64_t l = params.first; l <= params.last; l += params.step) {
        if (list.size() == maxCount) return {};
        list.push_back(static_cast<int>(l));
    }
    return list;
}

void GaborKernels(double theta, double lambda, bool zeroMeanReal, cv::Mat* real, cv::Mat* imag) {
    const double sigma = lambda / 2.0;
    // Example: lambda 4 gives sigma 2 and a 9 x 9 kernel with offsets -4 to 4; lambda 6 gives
    // sigma 3 and a 13 x 13 kernel.
    const int n = static_cast<int>(std::trunc(4.0 * sigma + 1.0));
    const int k = n / 2;
    real->create(n, n, CV_32F);
    if (imag) imag->create(n, n, CV_32F);
    const double c = std::cos(theta), s = std::sin(theta);
    double sum = 0;
    for (int iy = 0; iy < n; ++iy) {
        const int y = iy - k;
        for (int ix = 0; ix < n; ++ix) {
            const int x = ix - k;
            const double xr = x * c + y * s;
            const double yr = -x * s + y * c;
            const double e = std::exp(-(xr * xr + yr * yr) / (2.0 * sigma * sigma));
            const double re = e * std::cos(2.0 * std::numbers::pi * xr / lambda);
            real->at<float>(iy, ix) = static_cast<float>(re);
            sum += real->at<float>(iy, ix);
            if (imag)
                imag->at<float>(iy, ix) =
                    static_cast<float>(e * std::sin(2.0 * std::numbers::pi * xr / lambda));
        }
    }
    if (zeroMeanReal) *real -= static_cast<float>(sum);
}

cv::Mat ConvolveSame(const cv::Mat& image, const cv::Mat& kernel) {
    const int fullRows = image.rows + kernel.rows - 1, fullCols = image.cols + kernel.cols - 1;
    const int dftRows = cv::getOptimalDFTSize(fullRows), dftCols = cv::getOptimalDFTSize(fullCols);
    cv::Mat a = cv::Mat::zeros(dftRows, dftCols, CV_32F), b = cv::Mat::zeros(dftRows, dftCols, CV_32F);
    image.copyTo(a(cv::Rect(0, 0, image.cols, image.rows)));
    kernel.copyTo(b(cv::Rect(0, 0, kernel.cols, kernel.rows)));
    // Zero padding to at least the full size makes the DFT's circular product equal the linear
    // convolution; the row counts passed in let the transform skip rows that are all zero.
    cv::dft(a, a, 0, image.rows);
    cv::dft(b, b, 0, kernel.rows);
    cv::mulSpectrums(a, b, a, 0, false);
    cv::dft(a, a, cv::DFT_INVERSE | cv::DFT_SCALE | cv::DFT_REAL_OUTPUT, fullRows);
    // Cropping from half the kernel size centres the result on each input pixel: a 9 x 9 kernel
    // shifts the window by 4 rows and 4 columns.
    return a(cv::Rect(kernel.cols / 2, kernel.rows / 2, image.cols, image.rows)).clone();
}

void GaussianZonePool(const cv::Mat& plane, int zoneRows, int zoneCols, double sigma, int mode, float* out) {
    const int R = plane.rows, C = plane.cols;
    const int h = R / zoneRows, w = C / zoneCols;
    const double twoSigma2 = 2.0 * sigma * sigma;
    for (int i = 0; i < zoneRows; ++i) {
        // Zone i covers rows i h to (i + 1) h - 1, widened by 2 except at the outer edges. With R
        // = 32 and 8 zones, h = 4 and zone 1 reads rows 2-9 about centre 5.5. With R = 34, rows
        // 32-33 belong to no zone.
        const int r0 = std::max(0, i * h - (i > 0 ? 2 : 0));
        const int r1 = std::min(R - 1, (i + 1) * h - 1 + (i < zoneRows - 1 ? 2 : 0));
        const double cy = (i * h + (i + 1) * h - 1) / 2.0;
        for (int j = 0; j < zoneCols; ++j) {
            const int c0 = std::max(0, j * w - (j > 0 ? 2 : 0));
            const int c1 = std::min(C - 1, (j + 1) * w - 1 + (j < zoneCols - 1 ? 2 : 0));
            const double cx = (j * w + (j + 1) * w - 1) / 2.0;
            float sum = 0;
            for (int r = r0; r <= r1; ++r) {
                const float* row = plane.ptr<float>(r);
                const double dy2 = (r - cy) * (r - cy);
                for (int c = c0; c <= c1; ++c) {
                    float v = row[c];
                    if (mode == 1) v = v > 0 ? v : 0;
                    if (mode == 2) v = v < 0 ? -v : 0;
                    // Skipping zeros saves the exponential for background and for values the mode
                    // rejected.
                    if (v == 0) continue;
                    sum += static_cast<float>(std::exp(-((c - cx) * (c - cx) + dy2) / twoSigma2) * v);
                }
            }
            out[i * zoneCols + j] = sum;
        }
    }
}

}  // namespace ocr
