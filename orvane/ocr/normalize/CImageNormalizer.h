#pragma once
// Normalisers turn a type-1 glyph image of any size (nonzero = ink) into a new 64 x 64 type-1 image owned
// by the caller. Normalize returns null for a missing or non-type-1 image, an image without ink, or when
// the result cannot be made. Stateless: one object may serve any thread.
#include "matrix/OcrMatrix.h"

namespace ocr {

class CImageNormalizer {
public:
    virtual ~CImageNormalizer() = default;
    virtual OcrMatrix* Normalize(const OcrMatrix* image) = 0;
};

}  // namespace ocr
