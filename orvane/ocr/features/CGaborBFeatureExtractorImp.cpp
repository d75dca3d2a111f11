/*
 * Builds the even Gabor feature by converting the glyph bytes to float, convolving them with one
 * real kernel per orientation and wavelength, and pooling each response twice into the output,
 * which is written in order through a moving pointer.
 */
#include "features/CGaborBFeatureExtractorImp.h"

#include <numbers>

#include "features/GaborCommon.h"

namespace ocr {

CGaborBFeatureExtractorImp::CGaborBFeatureExtractorImp(const std::string& tag) {
    const GaborWavelengths p = ParseGaborTag(tag);
    firstWavelength_ = p.first;
    wavelengthStep_ = p.step;
    lastWavelength_ = p.last;
}

OcrMatrix* CGaborBFeatureExtractorImp::Extract(const OcrMatrix* image, int) {
    if (!IsUsableImage(image, zoneRows_, zoneCols_)) return nullptr;
    // At most three wavelengths are accepted, matching the fixed 1536 = 64 x 4 x 3 x 2 slots.
    const std::vector<int> lambdas =
        GaborWavelengthList({firstWavelength_, wavelengthStep_, lastWavelength_}, 3);
    if (lambdas.empty()) return nullptr;
    const int zones = zoneRows_ * zoneCols_;
    OcrMatrix* out = CreateOcrMatrix(4, 1, zones * 24);
    if (!out) return nullptr;
    try {
        // The Mat wraps the image bytes without copying them; convertTo makes the float copy.
        cv::Mat bytes(image->rows, image->cols, CV_8U, image->data), glyph;
        bytes.convertTo(glyph, CV_32F);
        // The zone height is an integer: 64 rows give 8, so sigma is 3.
        const double sigma = 0.375 * (image->rows / zoneRows_);
        float* block = static_cast<float*>(out->data);
        for (int o = 0; o < 4; ++o) {
            const double theta = o * std::numbers::pi / 4.0;
            for (int lambda : lambdas) {
                cv::Mat re;
                GaborKernels(theta, lambda, false, &re, nullptr);
                const cv::Mat response = ConvolveSame(glyph, re);
                GaussianZonePool(response, zoneRows_, zoneCols_, sigma, 1, block);
                GaussianZonePool(response, zoneRows_, zoneCols_, sigma, 2, block + zones);
                // Each orientation and wavelength fills 2 x 64 values.
                block += 2 * zones;
            }
        }
    } catch (const cv::Exception&) {
        FreeOcrMatrix(&out);
    } catch (const std::bad_alloc&) {
        FreeOcrMatrix(&out);
    }
    return out;
}

}  // namespace ocr
