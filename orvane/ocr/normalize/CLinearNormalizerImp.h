#pragma once
// Linear normaliser ("LN"): the ink's bounding box is made square about its centre (the shorter side
// widened), copied (pixels outside the image 0), resized bilinearly to 64 x 64, and every pixel scaled by
// 128 / m, m the mean of the resized pixels that are at least 5 (truncated, at most 255). A glyph with
// no resized pixel of 5 or more fails (null).
#include "normalize/CImageNormalizer.h"

namespace ocr {

class CLinearNormalizerImp : public CImageNormalizer {
public:
    OcrMatrix* Normalize(const OcrMatrix* image) override;
};

}  // namespace ocr
