/*
 * Defaults for sources that hold no decoded frame: no frame and an empty image.
 */
#include "source/GrabData.h"

bool IGrabData::GetFrame(CDPrgb24*) {
    return false;
}
cv::Mat IGrabData::GetImage() {
    return {};
}
