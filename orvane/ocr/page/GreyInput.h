#pragma once
// Grey view of an 8-bit page or frame for the recognisers. Stateless: any thread; nothing here throws.
#include <opencv2/core.hpp>

namespace ocr {

// One channel: *grey shares the image's data; three (BGR) or four (BGRA) channels: a converted copy.
// False for any other channel count or a failed conversion.
bool ToGreyInput(const cv::Mat& image, cv::Mat* grey);

}  // namespace ocr
