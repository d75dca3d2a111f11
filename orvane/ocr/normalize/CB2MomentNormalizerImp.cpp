/*
 * Squares only elongated frames: 30 x 14 is squared (30 > 28), 30 x 15 is not.
 */
#include "normalize/CB2MomentNormalizerImp.h"

#include <algorithm>
#include <cstdint>

namespace ocr {

bool CB2MomentNormalizerImp::SquareFrame(int width, int height) const {
    const int longer = std::max(width, height), shorter = std::min(width, height);
    return static_cast<int64_t>(longer) > 2 * static_cast<int64_t>(shorter);
}

}  // namespace ocr
