#pragma once
// Pieces shared by the two Gabor extractors ("GAB" and "GBF").
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace ocr {

// Wavelength parameters of a Gabor tag: when the tag is longer than 4 characters it has the form
// key ":" first ":" step ":" last (a missing number reads as 0), otherwise 4, 2, 8.
struct GaborWavelengths {
    int first = 4;
    int step = 2;
    int last = 8;
};
GaborWavelengths ParseGaborTag(const std::string& tag);

// The wavelengths first, first + step, ... while not above last. Empty (unusable parameters) when the
// step or the first wavelength is not positive, or when there would be more than maxCount of them.
std::vector<int> GaborWavelengthList(const GaborWavelengths& params, size_t maxCount);

// Gabor kernel of orientation theta and wavelength lambda: sigma = lambda / 2, size trunc(4 sigma + 1),
// offsets from -(size / 2). Real part without (even) or with (zeroMeanReal) the sum of the real parts
// subtracted from every real element.
void GaborKernels(double theta, double lambda, bool zeroMeanReal, cv::Mat* real, cv::Mat* imag);

// Full linear convolution of a float image with a float kernel through the DFT (optimal sizes, spectra
// multiplied without conjugation, scaled inverse), cut to the image size from (kernel rows / 2, kernel
// cols / 2). Throws cv::Exception on failure (callers catch).
cv::Mat ConvolveSame(const cv::Mat& image, const cv::Mat& kernel);

// Gaussian-weighted pooling of a float plane over zoneRows x zoneCols zones (zone height h = R / zoneRows,
// width w = C / zoneCols), each zone extended by 2 pixels on every inner side, weights
// exp(-(dx² + dy²) / (2 sigma²)) about the zone centre. Writes zoneRows x zoneCols values in row order.
// mode 0: the values; mode 1: positive values only; mode 2: absolute values of the negative ones.
void GaussianZonePool(const cv::Mat& plane, int zoneRows, int zoneCols, double sigma, int mode, float* out);

}  // namespace ocr
