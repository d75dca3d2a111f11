#pragma once
// Bi-moment normaliser "B2": as "BI", but the frame is made square only when its longer side is more than
// twice the shorter; otherwise each axis is stretched on its own.
#include "normalize/CBiMomentNormalizerImp.h"

namespace ocr {

class CB2MomentNormalizerImp : public CBiMomentNormalizerImp {
protected:
    bool SquareFrame(int width, int height) const override;
};

}  // namespace ocr
