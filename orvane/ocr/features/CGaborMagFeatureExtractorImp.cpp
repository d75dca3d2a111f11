/*
 * Builds the Gabor magnitude feature. For each orientation and wavelength, the float glyph is
 * convolved with the real and the imaginary kernel. cv::magnitude forms sqrt(re² + im²) for each
 * pixel, and one pooled 64-value block is written, with orientation as the outer loop and
 * wavelength as the inner one.
 */
#include "features/CGaborMagFeatureExtractorImp.h"

#include <cmath>
#include <numbers>

#include "features/GaborCommon.h"

namespace ocr {

CGaborMagFeatureExtractorImp::CGaborMagFeatureExtractorImp(const std::string& tag) {
    const GaborWavelengths p = ParseGaborTag(tag);
    firstWavelength_ = p.first;
    wavelengthStep_ = p.step;
    lastWavelength_ = p.last;
}

OcrMatrix* CGaborMagFeatureExtractorImp::Extract(const OcrMatrix* image, int) {
    if (!IsUsableImage(image, zoneRows_, zoneCols_)) return nullptr;
    const std::vector<int> lambdas =
        GaborWavelengthList({firstWavelength_, wavelengthStep_, lastWavelength_}, 32);
    if (lambdas.empty()) return nullptr;
    const int zones = zoneRows_ * zoneCols_;
    // Sized from the actual wavelength count: the default 4, 6, 8 gives 64 x 4 x 3 = 768 floats.
    OcrMatrix* out = CreateOcrMatrix(4, 1, zones * 4 * static_cast<int>(lambdas.size()));
    if (!out) return nullptr;
    try {
        cv::Mat bytes(image->rows, image->cols, CV_8U, image->data), glyph;
        bytes.convertTo(glyph, CV_32F);
        const int h = image->rows / zoneRows_;
        // For 64 rows h = 8, so sigma = 8√2 / π ≈ 3.60.
        const double sigma = std::sqrt(2.0) * h / std::numbers::pi;
        float* block = static_cast<float*>(out->data);
        for (int o = 0; o < 4; ++o) {
            const double theta = o * std::numbers::pi / 4.0;
            for (int lambda : lambdas) {
                cv::Mat re, im;
                GaborKernels(theta, lambda, true, &re, &im);
                const cv::Mat cre = ConvolveSame(glyph, re), cim = ConvolveSame(glyph, im);
                cv::Mat magnitude;
                cv::magnitude(cre, cim, magnitude);
                GaussianZonePool(magnitude, zoneRows_, zoneCols_, sigma, 0, block);
                block += zones;
            }
        }
    } catch (const cv::Exception&) {
        // A convolution or allocation failure releases the record before out is returned.
        FreeOcrMatrix(&out);
    } catch (const std::bad_alloc&) {
        FreeOcrMatrix(&out);
    }
    return out;
}

}  // namespace ocr
