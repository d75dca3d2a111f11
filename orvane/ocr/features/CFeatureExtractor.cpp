/*
 * Holds the base extractor, which returns a copy of its input, and the image check the extractors
 * share.
 */
#include "features/CFeatureExtractor.h"

namespace ocr {

OcrMatrix* CFeatureExtractor::Extract(const OcrMatrix* image, int) {
    return CloneOcrMatrix(image);
}

bool IsUsableImage(const OcrMatrix* image, int minRows, int minCols) {
    return image && image->type == 1 && image->data && image->rows >= minRows && image->cols >= minCols;
}

}  // namespace ocr
