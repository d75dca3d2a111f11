/*
 * Shared steps of the template classifiers. ImageHasInk tests whether a glyph has any ink, and
 * ComputeGlyphFeature turns a glyph into a double feature through a template's normaliser,
 * extractor and optional transform. NormalizeL2 scales a vector for the cosine measure.
 */
#include "classify/ClassifierCommon.h"

#include <cmath>

namespace ocr {

bool NormalizeL2(OcrMatrix* v) {
    // Type 5 holds doubles; an empty vector with null data passes.
    if (!v || v->type != 5 || (!v->data && OcrElementCount(v) > 0)) return false;
    auto* d = static_cast<double*>(v->data);
    const int64_t n = OcrElementCount(v);
    double sum = 0;
    for (int64_t i = 0; i < n; ++i) sum += d[i] * d[i];
    const double norm = std::sqrt(sum);
    // The negated test also catches a NaN norm; a zero vector is left as it is instead of being
    // divided by zero.
    if (!(norm > 1e-9)) return true;
    for (int64_t i = 0; i < n; ++i) d[i] /= norm;
    return true;
}

bool ImageHasInk(const unsigned char* image, int width, int height) {
    if (!image || width <= 0 || height <= 0) return false;
    // The product is taken in size_t so that large sizes such as 50000 x 50000 do not overflow
    // int.
    const size_t n = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < n; ++i)
        if (image[i]) return true;
    return false;
}

OcrMatrix* ComputeGlyphFeature(const unsigned char* image, int width, int height,
                               CImageNormalizer* normalizer, CFeatureExtractor* extractor,
                               const OcrMatrix* transform, bool cosine) {
    if (!image || width <= 0 || height <= 0 || !normalizer || !extractor) return nullptr;
    // The normalisers only read the image: it is passed as it stands.
    OcrMatrix glyph;
    glyph.type = 1;
    glyph.data = const_cast<unsigned char*>(image);
    glyph.rows = height;
    glyph.cols = width;
    OcrMatrix* normalized = normalizer->Normalize(&glyph);
    if (!normalized) return nullptr;
    OcrMatrix* feature = extractor->Extract(normalized, 0);
    FreeOcrMatrix(&normalized);
    if (!feature) return nullptr;
    ConvertOcrMatrixToDouble(&feature);
    if (feature->type != 5) {
        FreeOcrMatrix(&feature);
        return nullptr;
    }
    if (transform) {
        const int64_t n = OcrElementCount(feature);
        // Reshaped to one column of n rows: 256 elements become 256 x 1, so a k x 256 transform
        // yields a k x 1 feature. The n range check keeps the value within int.
        if (n <= 0 || n > INT32_MAX || !ReshapeOcrMatrix(&feature, static_cast<int>(n))) {
            FreeOcrMatrix(&feature);
            return nullptr;
        }
        OcrMatrix* product = MultiplyOcrMatrix(transform, feature);
        FreeOcrMatrix(&feature);
        if (!product) return nullptr;
        feature = product;
    }
    // The result is ignored; at this point the feature is already known to be type 5.
    if (cosine) NormalizeL2(feature);
    return feature;
}

}  // namespace ocr
